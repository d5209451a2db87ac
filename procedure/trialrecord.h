#pragma once

// One answered trial of a run.
struct TrialRecord
{
    double testedValue = 0.0;   // deviant's tested value as played: relative frequency difference or modulation depth (fraction)
    int stimPosition = 0;       // interval (2 or 3) that held the deviant
    int response = 0;           // interval the listener chose (1..4)
    bool correct = false;       // response == stimPosition
    double reactionTime = 0.0;  // ms from the end of the last sound to the answer
    int track = 0;              // an interleaved run's track that played it, 1 to 8; 0 in a run of one track
};
