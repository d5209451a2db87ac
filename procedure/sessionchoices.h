#pragma once

// The panel's three choices as the session record stores them. Each value is the index of its item
// in the combo box and in the record's name list; the record and the signals keep them as int.
enum MainParameter { FrequencyDifference = 0, ModulationDepth = 1 };   // the tested quantity
enum SoundType { SinusoidCarrier = 0, NoiseCarrier = 1 };
enum SessionType { PracticeSession = 0, TestSession = 1 };
enum NoiseKind { RunningNoise = 0, FrozenNoise = 1 };   // a fresh noise token in every interval, or one for the run
enum Ear { BothEars = 0, LeftEar = 1, RightEar = 2 };   // the output's channels that play
