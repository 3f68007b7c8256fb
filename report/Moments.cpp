/*
 * Groups samples by time in an ordered map; the moments point into samples, which must outlive
 * them.
 */
#include "report/Moments.h"

namespace report {

std::map<std::int64_t, Moment> MomentsOf(const std::vector<history::Sample>& samples, std::int64_t from) {
  std::map<std::int64_t, Moment> moments;
  for (const history::Sample& sample : samples) {
    if (sample.time >= from) moments[sample.time].push_back(&sample);
  }
  return moments;
}

}  // namespace report
