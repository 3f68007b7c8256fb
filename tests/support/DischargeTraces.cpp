/*
 * Builds reproducible second-by-second battery traces, each reading pairing the true energy with
 * what a lagging, imprecise gauge would show. MakeTrace() seeds one random engine, then either
 * drains a battery under a load that depends on the kind of use or charges it to a limit; the
 * simulated watts are integrated into watt-hours one second at a time. Every reading passes
 * through a Gauge, which distorts it according to the Machine. Last, Reached() finds the first
 * reading whose true energy meets the target, and TruthAt() counts down to it. Loads and gauge
 * draw from the same engine, so one added or reordered draw changes all that follows.
 */
#include "DischargeTraces.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <random>

namespace traces {
namespace {

constexpr double kSecondsPerHour = 3600.0;
constexpr double kEnergyStepWh = 0.01;
constexpr double kPercent = 100.0;
// The true energy runs this far past the critical level, so that the last
// minutes before it have their truth.
constexpr double kPastTargetPercent = 1.0;
constexpr std::int64_t kAfterLimitSeconds = 120;

class Random {
 public:
  explicit Random(std::uint64_t seed) : m_engine(seed) {}
  double Uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(m_engine); }
  std::int64_t Whole(std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(m_engine);
  }
  // A distribution made anew for each call keeps no spare value between calls, so the result
  // depends on the engine's state alone.
  double Normal(double sd) { return std::normal_distribution<double>(0.0, sd)(m_engine); }
  bool Chance(double p) { return Uniform(0.0, 1.0) < p; }

 private:
  std::mt19937_64 m_engine;
};

// A level held for a while, then another: the use of a program, a page.
class Levels {
 public:
  Levels(double low, double high, std::int64_t shortest, std::int64_t longest)
      : m_low(low), m_high(high), m_shortest(shortest), m_longest(longest) {}
  double At(Random& random) {
    // The second that draws a level comes on top of the drawn count: 60 holds the level for 61
    // calls. Starting at 0 makes the first call draw.
    if (m_left-- <= 0) {
      m_level = random.Uniform(m_low, m_high);
      m_left = random.Whole(m_shortest, m_longest);
    }
    return m_level;
  }

 private:
  double m_low, m_high;
  std::int64_t m_shortest, m_longest;
  double m_level = 0;
  std::int64_t m_left = 0;
};

// Short spikes on top: a page loading, a build step, a search.
class Spikes {
 public:
  Spikes(double perSecond, double low, double high) : m_perSecond(perSecond), m_low(low), m_high(high) {}
  double At(Random& random) {
    // No new spike can start while one runs. With the second that starts it, a spike lasts 3 to 21
    // seconds.
    if (m_left > 0) {
      --m_left;
      return m_height;
    }
    if (!random.Chance(m_perSecond)) return 0.0;
    m_left = random.Whole(2, 20);
    m_height = random.Uniform(m_low, m_high);
    return m_height;
  }

 private:
  double m_perSecond, m_low, m_high;
  std::int64_t m_left = 0;
  double m_height = 0;
};

// Idle with a burst every few minutes: a backup, a mail sync, a compile.
class Bursts {
 public:
  double At(Random& random) {
    // All fields start at 0, so the first call already draws a period.
    if (m_into >= m_period) {
      m_into = 0;
      m_period = random.Whole(300, 900);
      // Leaves at least 60 idle seconds in each period: one of 300 s allows a burst of at most 240
      // s. The offset below then keeps the whole burst inside its period.
      m_length = random.Whole(60, std::min<std::int64_t>(300, m_period - 60));
      m_offset = random.Whole(0, m_period - m_length);
    }
    const bool burst = m_into >= m_offset && m_into < m_offset + m_length;
    ++m_into;
    return burst ? 25.0 + random.Normal(0.5) : 5.0 + random.Normal(0.15);
  }

 private:
  std::int64_t m_period = 0, m_length = 0, m_offset = 0, m_into = 0;
};

using Power = std::function<double(double percent)>;

Power OfficeWork(Random& random, double low, double high) {
  // Held by shared_ptr because std::function copies its target: copies, as Phases() makes them, go
  // on with the same state. The engine is captured by reference and must outlive the returned
  // load.
  auto levels = std::make_shared<Levels>(low, high, 60, 300);
  auto spikes = std::make_shared<Spikes>(1.0 / 90, 8.0, 20.0);
  return [&random, levels, spikes](double) { return levels->At(random) + spikes->At(random) + random.Normal(0.25); };
}

Power HeavyUse(Random& random, double low, double high) {
  auto levels = std::make_shared<Levels>(low, high, 60, 300);
  auto spikes = std::make_shared<Spikes>(1.0 / 60, 5.0, 12.0);
  return [&random, levels, spikes](double) { return levels->At(random) + spikes->At(random) + random.Normal(0.5); };
}

// One kind of use until the charge falls to `switchPercent`, another after.
Power Phases(Power before, Power after, double switchPercent) {
  return [before, after, switchPercent](double percent) {
    return percent > switchPercent ? before(percent) : after(percent);
  };
}

Power LoadOf(Kind kind, Random& random, double& switchPercent) {
  // Kinds without a switch keep 0, so Discharge() marks their readings as phase 0 while any charge
  // is left.
  switchPercent = 0;
  switch (kind) {
    case Kind::Office:
    case Kind::NoPowerNow: return OfficeWork(random, 6.0, 9.0);
    case Kind::IdleBursts: {
      auto bursts = std::make_shared<Bursts>();
      return [&random, bursts](double) { return bursts->At(random); };
    }
    case Kind::Video:
      return [&random, t = 0.0](double) mutable {
        t += 1;
        // A slow swing of 0.2 W either way around 10 W, one turn taking about 63 minutes (2π × 600
        // s), under the second-to-second noise.
        return 10.0 + 0.2 * std::sin(t / 600.0) + random.Normal(0.2);
      };
    case Kind::LightThenHeavy:
      switchPercent = random.Uniform(45.0, 60.0);
      return Phases(OfficeWork(random, 5.0, 7.0), HeavyUse(random, 12.0, 18.0), switchPercent);
    case Kind::HeavyAtTheEnd:
      switchPercent = random.Uniform(25.0, 35.0);
      return Phases(OfficeWork(random, 6.0, 9.0), HeavyUse(random, 15.0, 22.0), switchPercent);
    case Kind::ChargeToLimit: break;
  }
  return [](double) { return 0.0; };
}

// What the battery's gauge makes of the truth: its figures refreshed every
// few seconds, the energy in steps, the power averaged over a few seconds
// and a little off.
class Gauge {
 public:
  Gauge(Random& random, const Machine& machine, bool reportsPower)
      : m_random(random), m_machine(machine), m_reportsPower(reportsPower) {}

  // Must be called once for each second, from 0 on: the averaging window counts calls, and second
  // 0 fills the figures that are repeated until the next refresh. Both of the machine's second
  // counts must be at least 1.
  void Read(std::int64_t second, double trueWh, double trueW, Reading& reading) {
    m_recent.push_back(trueW);
    if (static_cast<std::int64_t>(m_recent.size()) > m_machine.averagedSeconds) m_recent.pop_front();
    if (second % m_machine.refreshSeconds == 0) {
      // Rounds down, so the gauge never runs ahead by a step: 50.128 Wh reads as 50.12.
      m_energyWh = std::floor(trueWh / kEnergyStepWh) * kEnergyStepWh;
      double sum = 0;
      for (const double w : m_recent) sum += w;
      const double mean = sum / static_cast<double>(m_recent.size());
      m_powerW = std::max(0.0, mean * m_machine.calibration * (1 + m_random.Normal(0.01)));
    }
    reading.trueWh = trueWh;
    reading.energyWh = m_energyWh;
    // Otherwise the reading's power keeps its default, as for a battery that reports none.
    if (m_reportsPower) reading.powerW = m_powerW;
  }

 private:
  Random& m_random;
  const Machine& m_machine;
  bool m_reportsPower;
  std::deque<double> m_recent;
  double m_energyWh = 0, m_powerW = 0;
};

Trace Discharge(Trace trace, const Machine& machine, Random& random) {
  double switchPercent = 0;
  const Power load = LoadOf(trace.kind, random, switchPercent);
  Gauge gauge(random, machine, trace.kind != Kind::NoPowerNow);
  double wh = kFullWh * random.Uniform(0.85, 1.0);
  const double end = trace.TargetWh() - kFullWh * kPastTargetPercent / kPercent;
  for (std::int64_t s = 0; wh > end; ++s) {
    // The floor keeps noise from stalling or recharging the battery, so the loop is sure to end.
    const double w = std::max(0.5, load(wh / kFullWh * kPercent));
    Reading reading;
    reading.status = "Discharging";
    // The same comparison on the same percentage as in Phases(), so the phase names the load that
    // really ran this second.
    reading.phase = wh / kFullWh * kPercent > switchPercent ? 0 : 1;
    gauge.Read(s, wh, w, reading);
    // Stored before this second's energy is taken off: a reading shows the charge at the start of
    // its second.
    trace.seconds.push_back(reading);
    wh -= w / kSecondsPerHour;
  }
  return trace;
}

// Constant power up to a knee, then the charger's constant voltage: the
// power falls off exponentially in time until the limit stops it.
Trace ChargeToLimit(Trace trace, const Machine& machine, Random& random) {
  Gauge gauge(random, machine, true);
  const double limitWh = trace.TargetWh();
  const double kneeWh = kFullWh * machine.kneePercent / kPercent;
  // What the machine draws meanwhile leaves the battery more or less.
  const double constantW = machine.chargeW * random.Uniform(0.9, 1.05);
  const double lastShare = machine.lastShare;
  // Chosen so that, noise aside, the power has fallen to lastShare of constantW just as the limit
  // is reached. With 5 Wh from knee to limit, 40 W and a share of 0.2, tau is 5 / 32 × 3600 =
  // 562.5 s. The whole decay would deliver 6.25 Wh, so the limit is really crossed; with a share
  // of 0 it would only be approached.
  const double tauSeconds = (limitWh - kneeWh) / (constantW * (1 - lastShare)) * kSecondsPerHour;
  double wh = kFullWh * random.Uniform(0.15, 0.3);
  std::optional<std::int64_t> kneeAt, limitAt;
  // Runs on for 120 readings from the limit, the one that reaches it included.
  for (std::int64_t s = 0; !limitAt || s < *limitAt + kAfterLimitSeconds; ++s) {
    if (!kneeAt && wh >= kneeWh) kneeAt = s;
    if (!limitAt && wh >= limitWh) limitAt = s;
    double w = constantW * (1 + random.Normal(0.02));
    // The factor is 1 in the knee's own second, so the power starts to fall without a jump.
    if (kneeAt) w *= std::exp(-static_cast<double>(s - *kneeAt) / tauSeconds);
    // The true power stops at once, but the gauge's average still holds earlier seconds and its
    // figure drops only at a refresh.
    if (limitAt) w = 0;
    Reading reading;
    reading.status = limitAt ? "Not charging" : "Charging";
    reading.mains = true;
    gauge.Read(s, wh, w, reading);
    trace.seconds.push_back(reading);
    wh += w / kSecondsPerHour;
  }
  return trace;
}

}  // namespace

double Trace::TargetWh() const {
  if (Charging()) return kFullWh * *limit / kPercent;
  return kFullWh * kCriticalPercent / kPercent;
}

// Seconds left from reading `i` to the target, one reading being one second: with `reached` at
// 7200, reading 7000 has 200 left. Nothing from the target on.
std::optional<std::int64_t> Trace::TruthAt(std::size_t i) const {
  if (i >= reached) return std::nullopt;
  return static_cast<std::int64_t>(reached - i);
}

namespace {

// Compares the true energy, not the gauge's, so refresh lag and rounding don't shift the moment.
// If no reading meets the target, `reached` stays one past the last.
Trace Reached(Trace trace) {
  const double target = trace.TargetWh();
  trace.reached = trace.seconds.size();
  for (std::size_t i = 0; i < trace.seconds.size(); ++i) {
    if (trace.Charging() ? trace.seconds[i].trueWh >= target : trace.seconds[i].trueWh <= target) {
      trace.reached = i;
      break;
    }
  }
  return trace;
}

}  // namespace

const char* NameOf(Kind kind) {
  switch (kind) {
    case Kind::Office: return "office work";
    case Kind::IdleBursts: return "idle with bursts";
    case Kind::Video: return "steady video";
    case Kind::LightThenHeavy: return "light then heavy";
    case Kind::HeavyAtTheEnd: return "heavy at the end";
    case Kind::NoPowerNow: return "no power_now";
    case Kind::ChargeToLimit: return "charge to 80 %";
  }
  return "";
}

// Kept by hand: a new kind must be added here as well as in NameOf() and LoadOf().
std::vector<Kind> AllKinds() {
  return {Kind::Office,        Kind::IdleBursts, Kind::Video,        Kind::LightThenHeavy,
          Kind::HeavyAtTheEnd, Kind::NoPowerNow, Kind::ChargeToLimit};
}

Machine MachineOf(std::uint64_t seed) {
  // The draws below share one engine, so their order is part of what a seed means: a new field
  // drawn last leaves the others unchanged.
  Random random(seed * 104729 + 17);
  Machine machine;
  machine.refreshSeconds = random.Whole(2, 20);
  machine.averagedSeconds = random.Whole(1, 8);
  machine.calibration = random.Uniform(0.97, 1.03);
  machine.kneePercent = random.Uniform(67.0, 74.0);
  machine.chargeW = random.Uniform(28.0, 42.0);
  machine.lastShare = random.Uniform(0.15, 0.3);
  return machine;
}

Trace MakeTrace(Kind kind, std::uint64_t seed, std::int64_t start, const Machine& machine) {
  // Mixing in the kind gives each kind its own random sequence for the same seed.
  Random random(seed * 7919 + static_cast<std::uint64_t>(kind));
  Trace trace;
  trace.kind = kind;
  trace.name = NameOf(kind);
  trace.seed = seed;
  trace.start = start;
  if (kind == Kind::ChargeToLimit) {
    // Set before the simulation, since TargetWh() dereferences the limit for a charging trace.
    trace.limit = kLimitPercent;
    return Reached(ChargeToLimit(std::move(trace), machine, random));
  }
  return Reached(Discharge(std::move(trace), machine, random));
}

}  // namespace traces
