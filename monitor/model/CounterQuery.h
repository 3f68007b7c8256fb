#pragma once
// The monitor window's counter query: one query and a table from the
// program's counter keys ("CPU_A") to the counters added to it.

#include "platform/proc/PerformanceCounters.h"

#include <map>
#include <optional>
#include <string>

class CounterQuery {
 public:
  // Opens the query; when that fails the handle stays empty and every later
  // call fails quietly.
  CounterQuery();
  ~CounterQuery();
  CounterQuery(const CounterQuery&) = delete;
  CounterQuery& operator=(const CounterQuery&) = delete;

  // Adds the counter and remembers it under key, only when the add succeeds.
  bool Add(const std::string& path, const std::string& key);
  void Collect();
  // The counter's value as a double; nothing when the key is unknown or the
  // counter has no value.
  std::optional<double> Value(const std::string& key) const;
  // Closes the query (when it was opened) and forgets the counters.
  void Close();

  bool IsOpen() const { return m_query != platform::QueryHandle{}; }
  const std::map<std::string, platform::CounterHandle>& Counters() const { return m_counters; }

 private:
  platform::QueryHandle m_query{};
  std::map<std::string, platform::CounterHandle> m_counters;
};
