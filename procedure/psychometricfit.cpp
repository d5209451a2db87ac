/*
 * Fits a logistic curve of ln value to a run's answers by maximum likelihood and gives the
 * threshold at the target proportion, the slope, the lapse and an interval. Trials are pooled by
 * tested value, then a scan over the threshold finds the best slope and lapse at each point
 * through Profile. The best scan point is refined by golden-section and simplex search, and the
 * same scan brackets the interval's two bounds. The search works on ln threshold and ln slope; the
 * results are turned back by exp at the end. Data that cannot support a fit end in noFit() with a
 * reason.
 */
#include "psychometricfit.h"

#include "procedure/trialrecord.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>

namespace {

// Both ends count, so 40 points make 39 steps: for values tested from 2 to 20 the scan runs from
// 0.2 to 200 in factors of about 1.19.
constexpr int kScanPoints = 40;                       // profile points over the threshold's search range
const double kSearchMargin = std::log(10.0);          // ln-units beyond the tested values searched: a decade

// Each branch takes exp of a number not above 0, so it cannot overflow, and a very negative z
// still gives a small positive result.
double sigmoid(double z)
{
    if (z >= 0.0)
        return 1.0 / (1.0 + std::exp(-z));
    const double e = std::exp(z);
    return e / (1.0 + e);
}

// Written this way because e^z overflows for large z: at z = 1000 this gives 1000, and at z = 0 it
// gives ln 2.
double softplus(double z)   // ln(1 + e^z)
{
    return std::max(z, 0.0) + std::log1p(std::exp(-std::fabs(z)));
}

// Finite only for q strictly between 0 and 1; the callers' range checks on the target and on p
// keep it there.
double logit(double q)
{
    return std::log(q / (1.0 - q));
}

struct LogLevel
{
    double x = 0.0;   // ln value
    int trials = 0;
    int correct = 0;
};

// Log likelihood with t = ln threshold, beta the slope, lambda the lapse.
double logLikelihood(const std::vector<LogLevel> &levels, double t, double beta, double lambda, double targetP)
{
    // The curve rises from the guess rate to 1 - lambda, and a is the height between the two.
    const double a = 1.0 - kFitGuessRate - lambda;
    // The midpoint m is placed so that the curve passes through targetP at t. With a guess rate of
    // 0.5, no lapse, target 0.794 and beta 3, the logit is 0.356 and m lies 0.119 below t.
    const double m = t - logit((targetP - kFitGuessRate) / a) / beta;
    double sum = 0.0;
    for (const LogLevel &level : levels) {
        const double z = beta * (level.x - m);
        if (level.correct > 0)
            sum += level.correct * std::log(kFitGuessRate + a * sigmoid(z));
        const int wrong = level.trials - level.correct;
        if (wrong > 0) {
            // Summed from its parts, not taken as 1 minus the proportion correct, which would lose
            // its digits when that is close to 1.
            const double miss = lambda + a * sigmoid(-z);
            // With no lapse and a large z the miss underflows to 0 and its log would be minus
            // infinity. The second form is the same log worked out directly: about ln a - 1000 at
            // z = 1000.
            sum += wrong * (miss > 1e-300 ? std::log(miss) : std::log(a) - softplus(z));
        }
    }
    // The binomial coefficients are left out: they do not depend on the parameters and cancel in
    // the likelihood differences used here.
    return sum;
}

// Nelder-Mead minimum of f over N coordinates from x with first steps step; x holds the best point.
template <int N, typename F>
double minimize(F f, std::array<double, N> &x, const std::array<double, N> &step)
{
    std::array<std::array<double, N>, N + 1> simplex;
    std::array<double, N + 1> value;
    // Corner 0 is the start and corner i is moved along coordinate i - 1. As the best corner is
    // never replaced by a worse one, the result is no worse than the start.
    for (int i = 0; i <= N; ++i) {
        simplex[i] = x;
        if (i > 0)
            simplex[i][i - 1] += step[i - 1];
        value[i] = f(simplex[i]);
    }
    for (int iteration = 0; iteration < 2000; ++iteration) {
        std::array<int, N + 1> order;
        for (int i = 0; i <= N; ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](int l, int r) { return value[l] < value[r]; });
        const int best = order[0], worst = order[N], second = order[N - 1];
        // Equal values are not enough to stop, since corners on either side of a minimum can
        // agree; the simplex has to be small as well.
        if (std::fabs(value[worst] - value[best]) < 1e-11 * (1.0 + std::fabs(value[best]))) {
            double size = 0.0;
            for (int i = 0; i <= N; ++i)
                for (int d = 0; d < N; ++d)
                    size = std::max(size, std::fabs(simplex[i][d] - simplex[best][d]));
            if (size < 1e-7)
                break;
        }
        std::array<double, N> centre{};
        for (int i = 0; i <= N; ++i)
            if (i != worst)
                for (int d = 0; d < N; ++d)
                    centre[d] += simplex[i][d] / N;
        // Points on the line through the worst corner and the centre of the others: factor 1 is
        // the worst corner, 0 the centre, -1 its mirror image and -2 twice as far out.
        auto along = [&](double factor) {
            std::array<double, N> point;
            for (int d = 0; d < N; ++d)
                point[d] = centre[d] + factor * (simplex[worst][d] - centre[d]);
            return point;
        };
        const std::array<double, N> reflected = along(-1.0);
        const double reflectedValue = f(reflected);
        if (reflectedValue < value[best]) {
            const std::array<double, N> expanded = along(-2.0);
            const double expandedValue = f(expanded);
            if (expandedValue < reflectedValue) {
                simplex[worst] = expanded;
                value[worst] = expandedValue;
            } else {
                simplex[worst] = reflected;
                value[worst] = reflectedValue;
            }
        } else if (reflectedValue < value[second]) {
            simplex[worst] = reflected;
            value[worst] = reflectedValue;
        } else {
            // A reflection that beats only the worst corner is shortened on its own side; one that
            // beats none is replaced by a point halfway back towards the worst.
            const bool outside = reflectedValue < value[worst];
            const std::array<double, N> contracted = along(outside ? -0.5 : 0.5);
            const double contractedValue = f(contracted);
            if (contractedValue < std::min(reflectedValue, value[worst])) {
                simplex[worst] = contracted;
                value[worst] = contractedValue;
            } else {
                // No trial point helped, so every corner moves halfway to the best one, which
                // stays and keeps its value.
                for (int i = 0; i <= N; ++i) {
                    if (i == best)
                        continue;
                    for (int d = 0; d < N; ++d)
                        simplex[i][d] = simplex[best][d] + 0.5 * (simplex[i][d] - simplex[best][d]);
                    value[i] = f(simplex[i]);
                }
            }
        }
    }
    int best = 0;
    for (int i = 1; i <= N; ++i)
        if (value[i] < value[best])
            best = i;
    x = simplex[best];
    return value[best];
}

// The x in [low, high] at which f is largest, for f with one peak there (golden-section search).
template <typename F>
double goldenMaximum(F f, double low, double high)
{
    const double ratio = 0.5 * (std::sqrt(5.0) - 1.0);
    // Kept now because low and high move during the search.
    const double ends[] = {low, high};
    // On [0, 1] the inner points are 0.382 and 0.618. When the part above 0.618 is dropped, 0.382
    // is just where the new upper point belongs, so each round needs one new evaluation.
    double a = high - ratio * (high - low), b = low + ratio * (high - low);
    double fa = f(a), fb = f(b);
    for (int i = 0; i < 40 && high - low > 1e-6; ++i) {
        if (fa >= fb) {
            high = b;
            b = a;
            fb = fa;
            a = high - ratio * (high - low);
            fa = f(a);
        } else {
            low = a;
            a = b;
            fa = fb;
            b = low + ratio * (high - low);
            fb = f(b);
        }
    }
    // The ends too: the peak is often on a bound.
    double x = fa >= fb ? a : b, fx = std::max(fa, fb);
    for (double end : ends) {
        const double fe = f(end);
        if (fe > fx) {
            fx = fe;
            x = end;
        }
    }
    return x;
}

// The slope (as ln slope) and lapse within their bounds, and how far outside them the point was.
struct Bounded
{
    double beta;
    double lambda;
    double excess;
};
Bounded bounded(double logBeta, double lambda)
{
    const double lowU = std::log(kFitSlopeMin), highU = std::log(kFitSlopeMax);
    const double u = std::min(std::max(logBeta, lowU), highU);
    const double l = std::min(std::max(lambda, 0.0), kFitLapseMax);
    // The excess is 0 within the bounds and grows with the squared distance outside. The callers
    // weigh it by 1e4, so a lapse of -0.01 costs 1 unit of log likelihood and the simplex is drawn
    // back.
    return {std::exp(u), l, (u - logBeta) * (u - logBeta) + (l - lambda) * (l - lambda)};
}

// The best slope and lapse at a fixed ln threshold t.
struct ProfilePoint
{
    double t = 0.0;
    double logLikelihood = 0.0;
    std::array<double, 2> shape{{0.0, 0.0}};   // ln slope, lapse (within bounds)
};

// The log likelihood as a function of the threshold alone, with slope and lapse chosen anew at
// each one. The scan, the search for the maximum and the interval all go through at().
class Profile
{
public:
    Profile(const std::vector<LogLevel> &answers, double target) : levels(answers), targetP(target) {}

    // The maximum over slope and lapse at t: the best point of a grid over both (the likelihood may
    // have more than one peak, and its best often lies on a bound), refined one coordinate at a time
    // by golden-section search, then by simplex steps from there and from start; the best of these.
    ProfilePoint at(double t, const std::array<double, 2> &start) const
    {
        const double lowU = std::log(kFitSlopeMin), highU = std::log(kFitSlopeMax);
        constexpr int slopes = 24, lapses = 4;
        double bestU = lowU, bestL = 0.0, best = -std::numeric_limits<double>::max();
        // Both loops include their last index, so the grid has 25 slopes by 5 lapses and covers
        // the bounds themselves.
        for (int i = 0; i <= slopes; ++i) {
            const double u = lowU + (highU - lowU) * i / slopes;
            for (int j = 0; j <= lapses; ++j) {
                const double l = kFitLapseMax * j / lapses;
                const double ll = logLikelihood(levels, t, std::exp(u), l, targetP);
                if (ll > best) {
                    best = ll;
                    bestU = u;
                    bestL = l;
                }
            }
        }
        // The refinement looks one grid step to either side of the best point, then half and a
        // quarter of a step, cut off at the bounds.
        double du = (highU - lowU) / slopes, dl = kFitLapseMax / lapses;
        for (int round = 0; round < 3; ++round) {
            bestU = goldenMaximum([&](double u) { return logLikelihood(levels, t, std::exp(u), bestL, targetP); },
                                  std::max(lowU, bestU - du), std::min(highU, bestU + du));
            bestL = goldenMaximum([&](double l) { return logLikelihood(levels, t, std::exp(bestU), l, targetP); },
                                  std::max(0.0, bestL - dl), std::min(kFitLapseMax, bestL + dl));
            du *= 0.5;
            dl *= 0.5;
        }
        ProfilePoint point;
        point.t = t;
        point.logLikelihood = logLikelihood(levels, t, std::exp(bestU), bestL, targetP);
        point.shape = {{bestU, bestL}};
        const std::array<std::array<double, 2>, 2> starts{{point.shape, start}};
        for (const std::array<double, 2> &from : starts) {
            std::array<double, 2> shape = from;
            // minimize() seeks a minimum, hence the minus sign; the penalty is added because the
            // simplex itself knows no bounds.
            auto negative = [&](const std::array<double, 2> &sh) {
                const Bounded b = bounded(sh[0], sh[1]);
                return -logLikelihood(levels, t, b.beta, b.lambda, targetP) + 1e4 * b.excess;
            };
            minimize<2>(negative, shape, {{0.05, 0.005}});
            // The simplex may stop slightly outside, so its point is brought within the bounds and
            // evaluated without the penalty before it is compared.
            const Bounded b = bounded(shape[0], shape[1]);
            const double ll = logLikelihood(levels, t, b.beta, b.lambda, targetP);
            if (ll > point.logLikelihood) {
                point.logLikelihood = ll;
                point.shape = {{std::log(b.beta), b.lambda}};
            }
        }
        return point;
    }

private:
    // A reference, not a copy: the list has to outlive the profile and stay unchanged.
    const std::vector<LogLevel> &levels;
    double targetP;
};

// The threshold (ln) between inside (deviance within the limit) and outside at which the profile
// deviance reaches the limit, by bisection.
double boundary(const Profile &profile, double maxLogLikelihood, ProfilePoint inside, double outside)
{
    // inside stays within the limit and outside beyond it while the gap is halved, so the same
    // loop serves the lower and the upper bound. A gap of one scan step, 0.177, needs 18 halvings.
    for (int i = 0; i < 40 && std::fabs(outside - inside.t) > 1e-6; ++i) {
        const double middle = 0.5 * (inside.t + outside);
        const ProfilePoint point = profile.at(middle, inside.shape);
        if (2.0 * (maxLogLikelihood - point.logLikelihood) <= kFitDevianceLimit)
            inside = point;
        else
            outside = middle;
    }
    return 0.5 * (inside.t + outside);
}

// Fills in the fields that fitObject() writes for a run without a fit.
PsychometricFit noFit(const QString &reason, double targetP, int trials)
{
    PsychometricFit fit;
    fit.reason = reason;
    fit.targetP = targetP;
    fit.trials = trials;
    return fit;
}

} // namespace

QString fitFunctionName()
{
    return QStringLiteral("logistic of ln value");
}

QString fitMethodName()
{
    // One decimal is shown, so a limit of 3.84 would read 3.8.
    return QStringLiteral("maximum likelihood, profile likelihood interval at deviance %1")
        .arg(kFitDevianceLimit, 0, 'f', 1);
}

QVector<StimulusLevel> stimulusLevels(const QVector<TrialRecord> &trials)
{
    // The map pools trials of exactly the same value and gives the levels in rising order. Answers
    // 4 right, 2 wrong, 4 wrong become value 2 with 0 of 1 and value 4 with 1 of 2.
    std::map<double, StimulusLevel> byValue;
    for (const TrialRecord &trial : trials) {
        // Such a value has no finite logarithm; written with a negation, the test drops NaN too.
        if (!(trial.testedValue > 0.0) || !std::isfinite(trial.testedValue))
            continue;
        StimulusLevel &level = byValue[trial.testedValue];
        level.value = trial.testedValue;
        ++level.trials;
        if (trial.correct)
            ++level.correct;
    }
    QVector<StimulusLevel> levels;
    for (const auto &entry : byValue)
        levels.append(entry.second);
    return levels;
}

double curveProportion(const PsychometricCurve &curve, double value)
{
    if (!(value > 0.0) || !std::isfinite(value))
        return kFitGuessRate;
    const double a = 1.0 - kFitGuessRate - curve.lapse;
    // The same curve as in logLikelihood(); a change to either has to be made in the other and in
    // curveValueAt().
    const double m = std::log(curve.threshold) - logit((curve.targetP - kFitGuessRate) / a) / curve.slope;
    return kFitGuessRate + a * sigmoid(curve.slope * (std::log(value) - m));
}

double curveValueAt(const PsychometricCurve &curve, double p)
{
    const double a = 1.0 - kFitGuessRate - curve.lapse;
    // The curve only approaches the guess rate and 1 - lapse, so no value belongs to them or to
    // anything beyond; 0 stands for none.
    if (!(p > kFitGuessRate && p < 1.0 - curve.lapse))
        return 0.0;
    // The distance from the threshold in ln-units, 0 when p is the target. With guess rate 0.5, no
    // lapse, target 0.794 and slope 3, p = 0.75 gives -0.119, or 0.888 times the threshold.
    const double shift = (logit((p - kFitGuessRate) / a) - logit((curve.targetP - kFitGuessRate) / a)) / curve.slope;
    const double value = curve.threshold * std::exp(shift);
    return std::isfinite(value) && value > 0.0 ? value : 0.0;
}

double curveLogLikelihood(const QVector<StimulusLevel> &levels, const PsychometricCurve &curve)
{
    std::vector<LogLevel> logLevels;
    // Nothing is filtered here, unlike in fitPsychometric(), so every level's value has to be
    // above 0.
    for (const StimulusLevel &level : levels)
        logLevels.push_back({std::log(level.value), level.trials, level.correct});
    return logLikelihood(logLevels, std::log(curve.threshold), curve.slope, curve.lapse, curve.targetP);
}

double profileLogLikelihood(const QVector<StimulusLevel> &levels, double targetP, double threshold)
{
    std::vector<LogLevel> logLevels;
    for (const StimulusLevel &level : levels)
        logLevels.push_back({std::log(level.value), level.trials, level.correct});
    const Profile profile(logLevels, targetP);
    return profile.at(std::log(threshold), {{std::log(3.0), 0.02}}).logLikelihood;
}

PsychometricFit fitPsychometric(const QVector<TrialRecord> &trials, double targetP)
{
    return fitPsychometric(stimulusLevels(trials), targetP);
}

PsychometricFit fitPsychometric(const QVector<StimulusLevel> &levels, double targetP)
{
    std::vector<LogLevel> logLevels;
    int trials = 0, correct = 0;
    for (const StimulusLevel &level : levels) {
        // The levels may come straight from a caller and not from stimulusLevels(), so they are
        // checked again; the trial counts below are of the levels kept.
        if (!(level.value > 0.0) || !std::isfinite(level.value) || level.trials < 1 || level.correct < 0
            || level.correct > level.trials)
            continue;
        logLevels.push_back({std::log(level.value), level.trials, level.correct});
        trials += level.trials;
        correct += level.correct;
    }
    // The target has to stay below the curve's top even at the largest lapse, or the logit in
    // logLikelihood() has no finite value. The 0 that runTargetProportion() gives for an unknown
    // rule ends here.
    if (!(targetP > kFitGuessRate && targetP < 1.0 - kFitLapseMax))
        return noFit(QStringLiteral("no target proportion correct for the rule"), 0.0, trials);
    if (trials < kFitMinTrials)
        return noFit(QStringLiteral("fewer than %1 answered trials").arg(kFitMinTrials), targetP, trials);
    // With only right or only wrong answers the likelihood keeps improving as the threshold moves
    // away, so there is no maximum to find.
    if (correct == trials)
        return noFit(QStringLiteral("every answer correct"), targetP, trials);
    if (correct == 0)
        return noFit(QStringLiteral("no answer correct"), targetP, trials);
    // One value gives one proportion, which cannot fix both a threshold and a slope.
    if (logLevels.size() < 2)
        return noFit(QStringLiteral("one tested value only"), targetP, trials);

    // The ends of the tested range are read from the front and the back, so the order matters.
    std::sort(logLevels.begin(), logLevels.end(), [](const LogLevel &l, const LogLevel &r) { return l.x < r.x; });
    const double lowX = logLevels.front().x, highX = logLevels.back().x;
    const double from = lowX - kSearchMargin, to = highX + kSearchMargin;
    const Profile profile(logLevels, targetP);

    // The profile over the whole search range, each point started from its neighbour's shape.
    std::vector<ProfilePoint> scan;
    std::array<double, 2> shape{{std::log(3.0), 0.02}};
    for (int i = 0; i < kScanPoints; ++i) {
        const ProfilePoint point = profile.at(from + (to - from) * i / (kScanPoints - 1), shape);
        shape = point.shape;
        scan.push_back(point);
    }
    int best = 0;
    for (int i = 1; i < kScanPoints; ++i)
        if (scan[i].logLikelihood > scan[best].logLikelihood)
            best = i;

    // The maximum: golden-section search between the best scan point's neighbours, then all three
    // parameters together from there.
    double left = scan[std::max(best - 1, 0)].t, right = scan[std::min(best + 1, kScanPoints - 1)].t;
    const double golden = 0.5 * (std::sqrt(5.0) - 1.0);
    // The same search as goldenMaximum(), but it keeps whole profile points, so each new one can
    // start from its neighbour's slope and lapse.
    ProfilePoint a = profile.at(right - golden * (right - left), scan[best].shape);
    ProfilePoint b = profile.at(left + golden * (right - left), scan[best].shape);
    for (int i = 0; i < 60 && right - left > 1e-7; ++i) {
        if (a.logLikelihood >= b.logLikelihood) {
            right = b.t;
            b = a;
            a = profile.at(right - golden * (right - left), b.shape);
        } else {
            left = a.t;
            a = b;
            b = profile.at(left + golden * (right - left), a.shape);
        }
    }
    ProfilePoint top = a.logLikelihood >= b.logLikelihood ? a : b;
    // The section search assumes a single peak between the neighbours; if it ended lower than the
    // scan did, the scan point stands.
    if (scan[best].logLikelihood > top.logLikelihood)
        top = scan[best];
    std::array<double, 3> joint{{top.t, top.shape[0], top.shape[1]}};
    auto negative = [&](const std::array<double, 3> &s) {
        const Bounded bb = bounded(s[1], s[2]);
        const double t = std::min(std::max(s[0], from), to);
        // The threshold is held in the search range by the same kind of penalty as the slope and
        // lapse.
        return -logLikelihood(logLevels, t, bb.beta, bb.lambda, targetP) + 1e4 * (bb.excess + (t - s[0]) * (t - s[0]));
    };
    minimize<3>(negative, joint, {{0.05, 0.2, 0.01}});
    {
        const Bounded bb = bounded(joint[1], joint[2]);
        const double t = std::min(std::max(joint[0], from), to);
        const double ll = logLikelihood(logLevels, t, bb.beta, bb.lambda, targetP);
        if (ll > top.logLikelihood) {
            top.t = t;
            top.logLikelihood = ll;
            top.shape = {{std::log(bb.beta), bb.lambda}};
        }
    }

    // A threshold outside the tested values would be an extrapolation, so it is not reported.
    if (top.t < lowX || top.t > highX)
        return noFit(QStringLiteral("the threshold lies beyond the tested values"), targetP, trials);
    // The search can stop just short of the bound, hence the small tolerance.
    if (top.shape[0] <= std::log(kFitSlopeMin) + 1e-6)
        return noFit(QStringLiteral("too flat: proportion correct does not rise with the value"), targetP, trials);

    // The interval: the first scan point on each side beyond the deviance limit brackets a bound.
    double low = 0.0, high = 0.0;
    bool hasLow = false, hasHigh = false;
    ProfilePoint inside = top;
    // Walks down from the maximum. inside follows as the last point within the limit, so
    // boundary() gets a bracket no wider than one scan step.
    for (int i = kScanPoints - 1; i >= 0; --i) {
        if (scan[i].t >= top.t)
            continue;
        if (2.0 * (top.logLikelihood - scan[i].logLikelihood) > kFitDevianceLimit) {
            low = boundary(profile, top.logLikelihood, inside, scan[i].t);
            hasLow = true;
            break;
        }
        inside = scan[i];
    }
    inside = top;
    for (int i = 0; i < kScanPoints; ++i) {
        if (scan[i].t <= top.t)
            continue;
        if (2.0 * (top.logLikelihood - scan[i].logLikelihood) > kFitDevianceLimit) {
            high = boundary(profile, top.logLikelihood, inside, scan[i].t);
            hasHigh = true;
            break;
        }
        inside = scan[i];
    }
    if (!hasLow || !hasHigh)
        return noFit(QStringLiteral("too flat: the interval reaches a decade beyond the tested values"), targetP,
                     trials);

    PsychometricFit fit;
    fit.fitted = true;
    fit.targetP = targetP;
    fit.trials = trials;
    fit.threshold = std::exp(top.t);
    // Taking the log and exp of a bound can round to just outside it, so the slope is clamped once
    // more.
    fit.slope = std::min(std::max(std::exp(top.shape[0]), kFitSlopeMin), kFitSlopeMax);
    fit.lapse = top.shape[1];
    fit.ciLow = std::exp(low);
    fit.ciHigh = std::exp(high);
    fit.logLikelihood = top.logLikelihood;
    PsychometricCurve curve;
    curve.threshold = fit.threshold;
    curve.slope = fit.slope;
    curve.lapse = fit.lapse;
    curve.targetP = targetP;
    fit.threshold75 = curveValueAt(curve, 0.75);
    const double numbers[] = {fit.threshold, fit.threshold75, fit.ciLow, fit.ciHigh, fit.slope, fit.lapse,
                              fit.logLikelihood};
    // The lapse may be 0 and the log likelihood is negative, so those two only have to be finite.
    for (double number : numbers)
        if (!std::isfinite(number) || (number != fit.lapse && number != fit.logLikelihood && !(number > 0.0)))
            return noFit(QStringLiteral("the fit did not converge"), targetP, trials);
    return fit;
}
