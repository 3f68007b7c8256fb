/*
 * Wraps one performance counter query: the constructor opens it, Add registers counters under a
 * key, Collect takes a sample and Value reads a counter's figure. Collect has to run before Value
 * can give fresh figures.
 */
#include "monitor/model/CounterQuery.h"

using platform::PerformanceCounters;
using platform::Service;

CounterQuery::CounterQuery() {
  if (Service<PerformanceCounters>::Get().OpenQuery(&m_query) != platform::ERROR_SUCCESS) m_query = {};
}

CounterQuery::~CounterQuery() { Close(); }

bool CounterQuery::Add(const std::string& path, const std::string& key) {
  platform::CounterHandle counter{};
  if (Service<PerformanceCounters>::Get().AddCounter(m_query, path, &counter) != platform::ERROR_SUCCESS) return false;
  m_counters[key] = counter;
  return true;
}

void CounterQuery::Collect() { Service<PerformanceCounters>::Get().CollectQueryData(m_query); }

std::optional<double> CounterQuery::Value(const std::string& key) const {
  const auto it = m_counters.find(key);
  if (it == m_counters.end()) return std::nullopt;
  platform::PDH_FMT_COUNTERVALUE value;
  if (Service<PerformanceCounters>::Get().GetFormattedCounterValue(it->second, platform::PDH_FMT_DOUBLE, &value) !=
      platform::ERROR_SUCCESS)
    return std::nullopt;
  return value.doubleValue;
}

void CounterQuery::Close() {
  if (IsOpen()) Service<PerformanceCounters>::Get().CloseQuery(m_query);
  // Emptying the handle makes a second Close, such as the destructor's after an explicit one, do
  // nothing to the service.
  m_query = {};
  m_counters.clear();
}
