/*
 * Turns one benchmark's Results into a table for people and into CSV and JSON files for scripts.
 * Results::find looks up a single measurement. Results::ratios builds the ratios of medians and
 * checks them against their targets. printTable and writeJson both use those ratios, and
 * printTable depends on them coming in equal-sized groups, one group per frame and setting.
 * printColumns lines up every printed table, and writeFile writes each file and reports a failure
 * through the caller's error string.
 */
#include "bench/report.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace korvex::bench {
namespace {

// A ratio meets its target when the module's median divided by the other contender's median is at
// or below it; 0.25 means the module may take at most a quarter of the OpenCV composition's time.
constexpr double kOpenCvTarget = 0.25;
constexpr double kScalarTarget = 0.35;
// The plain floor leaves out the planes that every frame must write and
// read back, so the module's distance from it has no target; it is shown
// for comparison with earlier runs.
constexpr double kNoTarget = 0.0;
// Contract-floor targets above 1 let the module run slower than the floor. kContractTargetOne
// applies to the one-thread ratio, and kContractTargetAll to the all-threads ratio when the
// kernels are not held.
constexpr double kContractTargetAll = 1.25;
constexpr double kContractTargetOne = 1.4;
// With the engine held to AVX2, all cores against the widest floor; SSE2 is
// only reported.
constexpr double kContractTargetAllAvx2 = 1.4;

// The printf format attribute lets the compiler check the arguments against the pattern.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
  char buffer[256];
  va_list args;
  va_start(args, pattern);
  // vsnprintf cuts the output to 255 characters and always terminates the buffer, so the returned
  // string is bounded.
  std::vsnprintf(buffer, sizeof buffer, pattern, args);
  va_end(args);
  return buffer;
}

// Maps contender keys to table labels; an unknown key is printed as it stands.
std::string contenderLabel(const std::string& contender) {
  if (contender == kModule) return "module through FilterHost";
  if (contender == kCompareModule) return "compared module through FilterHost";
  if (contender == kOpenCv) return "OpenCV composition";
  if (contender == kScalar) return "scalar reference";
  if (contender == kFloor) return "floor: read rows, write luma";
  if (contender == kContractFloor) return "contract floor: both passes' traffic";
  if (contender == kChangedFloor) return "contract floor, changed luma words only";
  if (contender == kContractFloorBackToBack) return "contract floor, back to back, no restore";
  if (contender == kHorizontalPass) return "module: HorizontalPass";
  if (contender == kVerticalPass) return "module: VerticalPass";
  return contender;
}

std::string threadsLabel(int threads) { return threads == 1 ? "1 thread" : format("%d threads", threads); }

// Rows of cells printed in columns as wide as their widest cell; the first
// `left` columns are aligned left, the rest right. An empty row is a rule.
void printColumns(const std::vector<std::vector<std::string>>& rows, size_t left, std::ostream& out) {
  // widths grows as longer rows appear, so rows may have different lengths. An empty row adds
  // nothing to the widths.
  std::vector<size_t> widths;
  for (const auto& row : rows)
    for (size_t c = 0; c < row.size(); ++c) {
      if (widths.size() <= c) widths.push_back(0);
      widths[c] = std::max(widths[c], row[c].size());
    }
  for (const auto& row : rows) {
    // A rule spans every column's width, with the same two-space gaps as the cells.
    if (row.empty()) {
      std::string line;
      for (size_t c = 0; c < widths.size(); ++c)
        line += std::string(widths[c], '-') + (c + 1 < widths.size() ? "  " : "");
      out << line << '\n';
      continue;
    }
    std::string line;
    for (size_t c = 0; c < row.size(); ++c) {
      // widths[c] was taken as the maximum over all rows, so this subtraction cannot go negative.
      const std::string padding(widths[c] - row[c].size(), ' ');
      line += c < left ? row[c] + padding : padding + row[c];
      if (c + 1 < row.size()) line += "  ";
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out << line << '\n';
  }
}

std::string csvSettingsOf(const Measurement& m) {
  // Setting-independent floors have no amount, range or threshold. ",," still produces three empty
  // fields, so every CSV row keeps the header's column count.
  if (m.setting == kAnySetting) return ",,";
  return format("%d,%d,%d", m.settings.amount, m.settings.range, m.settings.threshold);
}

// Escapes only double quotes and backslashes; every other byte is copied unchanged.
std::string jsonString(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

bool writeFile(const std::string& path, const std::string& text, std::string& error) {
  // Binary mode keeps '\n' unconverted. The stream is checked after writing, which catches a
  // failed open as well as a failed write.
  std::ofstream file(path, std::ios::binary);
  if (file) file << text;
  if (!file) {
    error = path + ": cannot write: " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

// A linear search that returns the first match, or nullptr when no measurement matches all four
// keys.
const Measurement* Results::find(const std::string& frame, const std::string& setting,
                                 const std::string& contender, int threads) const {
  for (const Measurement& m : measurements)
    if (m.frame == frame && m.setting == setting && m.contender == contender && m.threads == threads)
      return &m;
  return nullptr;
}

// For each frame, then each setting, appends the same fixed sequence. That is two compared-module
// ratios, only when a compared module exists, followed by seven more. Every frame and setting
// therefore gets the same count, 9 or 7, which printTable's column layout relies on.
std::vector<Ratio> Results::ratios() const {
  std::vector<Ratio> all;
  for (const std::string& frame : frames)
    for (const std::string& setting : settings) {
      auto add = [&](const char* name, std::string label, const Measurement* top, const Measurement* bottom,
                     double target) {
        // A value of -1 marks a ratio with a side missing; it stays unmet.
        Ratio r{frame, setting, name, std::move(label), -1.0, target, false};
        // A missing side or a zero denominator median leaves the ratio marked missing, so no
        // division by zero happens.
        if (top != nullptr && bottom != nullptr && bottom->timing.medianMs > 0.0) {
          r.value = top->timing.medianMs / bottom->timing.medianMs;
          // A ratio without a target counts as met once it is computed. Example: 2.0 ms over
          // OpenCV's 10.0 ms is 0.2, which is at or below 0.25, so it is met.
          r.met = target == kNoTarget || r.value <= target;
        }
        all.push_back(r);
      };
      const Measurement* module1 = find(frame, setting, kModule, 1);
      const Measurement* moduleAll = find(frame, setting, kModule, allThreads);
      if (!compareModulePath.empty()) {
        add("module_1t/compare_1t", "module 1 thread / compared module 1 thread", module1,
            find(frame, setting, kCompareModule, 1), kNoTarget);
        add("module_all/compare_all",
            format("module %s / compared module %s", threadsLabel(allThreads).c_str(),
                   threadsLabel(allThreads).c_str()),
            moduleAll, find(frame, setting, kCompareModule, allThreads), kNoTarget);
      }
      add("module_1t/opencv_1t", "module 1 thread / OpenCV 1 thread", module1,
          find(frame, setting, kOpenCv, 1), kOpenCvTarget);
      add("module_1t/scalar_1t", "module 1 thread / scalar reference", module1,
          find(frame, setting, kScalar, 1), kScalarTarget);
      // The contract floor and the plain floor are looked up under kAnySetting, since they do not
      // depend on the setting. The changed-words floor is looked up per setting.
      add("module_1t/contract_1t", "module 1 thread / contract floor 1 thread", module1,
          find(frame, kAnySetting, kContractFloor, 1), kContractTargetOne);
      add("module_1t/changed_1t", "module 1 thread / changed-words floor 1 thread", module1,
          find(frame, setting, kChangedFloor, 1), kNoTarget);
      // Held to "sse2" or "scalar" gives no target, and "avx2" gives 1.4. Any other value,
      // including empty (the widest kernels), gives 1.25.
      const double allTarget = kernels == "sse2" || kernels == "scalar" ? kNoTarget
                               : kernels == "avx2" ? kContractTargetAllAvx2
                                                   : kContractTargetAll;
      add("module_all/contract_all",
          format("module %s / contract floor %s", threadsLabel(allThreads).c_str(),
                 threadsLabel(allThreads).c_str()),
          moduleAll, find(frame, kAnySetting, kContractFloor, allThreads), allTarget);
      add("module_all/changed_all",
          format("module %s / changed-words floor %s", threadsLabel(allThreads).c_str(),
                 threadsLabel(allThreads).c_str()),
          moduleAll, find(frame, setting, kChangedFloor, allThreads), kNoTarget);
      add("module_all/floor_all",
          format("module %s / floor %s", threadsLabel(allThreads).c_str(), threadsLabel(allThreads).c_str()),
          moduleAll, find(frame, kAnySetting, kFloor, allThreads), kNoTarget);
    }
  return all;
}

void printTable(const Results& results, std::ostream& out) {
  // The run count printed is a range because short cases repeat up to kMaxRunsFactor times the
  // requested runs.
  out << "korvex benchmark: median milliseconds per frame over " << results.runs << " to "
      << results.runs * kMaxRunsFactor << " runs (short cases run until " << format("%g", kMinTimedMs)
      << " ms are timed); each run starts from the same input frame, restored outside the timed region\n";
  out << "order: "
      << (results.interleaved
              ? "interleaved, the contenders of a frame and thread count taken in turn run by run"
              : "one contender after another")
      << "\n";
  out << "kernels: "
      << (results.kernels.empty() ? "the widest the processor has" : "held to " + results.kernels)
      << "; the contract floors run " << results.floorVectorSet << "\n";
  out << "caches: "
      << (results.cold ? "cold, evicted after the restore"
                       : "warm, the frame in the caches as far as its restore left it there")
      << "\n";
  out << "module: " << results.modulePath
      << " (a copy taken at the start, so a rebuild cannot change it mid-run)\n";
  if (!results.compareModulePath.empty())
    out << "compared module: " << results.compareModulePath
        << " (a copy too), taking turns with the module\n";
  out << "all cores: " << results.allThreads << " threads; " << results.openCvInfo << "\n";
  // The load line appears only when both averages are known, since negative means unknown.
  if (results.loadAtStart >= 0.0 && results.loadAtEnd >= 0.0)
    out << format(
        "load average: %.2f at the start, %.2f at the end (the benchmark's own threads count in it)\n",
        results.loadAtStart, results.loadAtEnd);
  out << "\n";

  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> header = {"frame", "setting", "contender"};
  for (int threads : results.threadCounts) header.push_back(threadsLabel(threads));
  rows.push_back(header);
  rows.push_back({});
  for (const std::string& frame : results.frames) {
    // kAnySetting is appended as a last setting group so the setting-independent floors get rows.
    std::vector<std::string> settings = results.settings;
    settings.push_back(kAnySetting);
    bool firstOfFrame = true;
    for (const std::string& setting : settings) {
      bool firstOfSetting = true;
      for (const char* contender : {kModule, kCompareModule, kHorizontalPass, kVerticalPass, kOpenCv, kScalar,
                                    kChangedFloor, kFloor, kContractFloor, kContractFloorBackToBack}) {
        // The frame and setting names appear only on the first printed row of their group.
        std::vector<std::string> row = {firstOfFrame ? frame : "", firstOfSetting ? setting : "",
                                        contenderLabel(contender)};
        bool any = false;
        for (int threads : results.threadCounts) {
          const Measurement* m = results.find(frame, setting, contender, threads);
          row.push_back(m != nullptr ? format("%.3f", m->timing.medianMs) : "-");
          any = any || m != nullptr;
        }
        // A contender with no measurement at any thread count prints no row and leaves the
        // first-row flags unchanged.
        if (!any) continue;
        rows.push_back(row);
        firstOfFrame = firstOfSetting = false;
      }
    }
  }
  printColumns(rows, 3, out);

  // Ratios and output checks: one column per frame size and setting.
  out << "\n";
  rows.clear();
  header = {"ratio of medians", "target"};
  for (const std::string& frame : results.frames)
    for (const std::string& setting : results.settings) header.push_back(frame + " " + setting);
  rows.push_back(header);
  rows.push_back({});
  const std::vector<Ratio> ratios = results.ratios();
  // Example: 2 frames and 3 settings with a compared module give 54 ratios, so perColumn is 9.
  const size_t perColumn = ratios.size() / (results.frames.size() * results.settings.size());
  for (size_t k = 0; k < perColumn; ++k) {
    const bool hasTarget = ratios[k].target != kNoTarget;
    std::vector<std::string> row = {ratios[k].label, hasTarget ? format("<= %g", ratios[k].target) : "-"};
    // Stepping by perColumn picks the same ratio kind from every frame and setting group, in the
    // header's column order.
    for (size_t i = k; i < ratios.size(); i += perColumn)
      row.push_back(ratios[i].value < 0.0 ? "-"
                    : hasTarget ? format("%.3f %-4s", ratios[i].value, ratios[i].met ? "ok" : "MISS")
                                : format("%.3f     ", ratios[i].value));
    rows.push_back(row);
  }
  rows.push_back({});
  // Each row gets one cell per check, in results.checks order. The second cell is the target, zero
  // differing pixels.
  std::vector<std::string> reference = {"module vs scalar reference: differing pixels", "0"};
  std::vector<std::string> compared = {"compared module vs scalar reference: differing pixels", "0"};
  std::vector<std::string> openCv = {"OpenCV vs module: differing pixels (max |diff|)", ""};
  std::vector<std::string> changed = {"luma changed by the module", ""};
  for (const OutputCheck& c : results.checks) {
    reference.push_back(format("%lld", static_cast<long long>(c.moduleVsReference)));
    compared.push_back(format("%lld", static_cast<long long>(c.compareVsReference)));
    openCv.push_back(format("%lld (%d)", static_cast<long long>(c.openCvVsModule), c.openCvMaxDifference));
    // Shown as a percentage of the frame's pixels; a check with zero pixels shows 0.0%.
    changed.push_back(format("%.1f%%", c.pixels > 0 ? 100.0 * c.changedByModule / c.pixels : 0.0));
  }
  rows.push_back(reference);
  if (!results.compareModulePath.empty()) rows.push_back(compared);
  rows.push_back(openCv);
  rows.push_back(changed);
  printColumns(rows, 1, out);

  // This Timing's fields hold microseconds despite their names.
  const Timing& d = results.dispatchMicroseconds;
  out << "\nempty RunParallel dispatch on " << threadsLabel(results.allThreads) << ": median "
      << format("%.2f", d.medianMs) << " us, min " << format("%.2f", d.minMs) << " us (" << d.runs
      << " samples of " << results.dispatchesPerSample << " dispatches); target < "
      << format("%g", kDispatchTargetMicroseconds)
      << " us: " << (d.medianMs < kDispatchTargetMicroseconds ? "ok" : "MISS") << "\n";
}

bool writeCsv(const Results& results, const std::string& path, std::string& error) {
  std::ostringstream csv;
  // One row per measurement, in stored order, then one row for the empty dispatch.
  csv << "frame,setting,amount,range,threshold,contender,threads,median_ms,min_ms,runs\n";
  for (const Measurement& m : results.measurements)
    csv << m.frame << ',' << m.setting << ',' << csvSettingsOf(m) << ',' << m.contender << ',' << m.threads
        << ',' << format("%.4f,%.4f", m.timing.medianMs, m.timing.minMs) << ',' << m.timing.runs << '\n';
  const Timing& d = results.dispatchMicroseconds;
  // The dispatch times are divided by 1000 to fit the median_ms and min_ms columns. The frame,
  // setting and three settings fields are left empty.
  csv << ",,,,,empty_dispatch," << results.allThreads << ','
      << format("%.6f,%.6f", d.medianMs / 1000.0, d.minMs / 1000.0) << ',' << d.runs << '\n';
  return writeFile(path, csv.str(), error);
}

bool writeJson(const Results& results, const std::string& path, std::string& error) {
  std::ostringstream json;
  // A missing compared module is written as JSON null, and an empty kernels string as "widest".
  // The load averages are written as they are, including negative values for unknown.
  json << "{\n  \"module\": " << jsonString(results.modulePath) << ",\n  \"compared_module\": "
       << (results.compareModulePath.empty() ? std::string("null") : jsonString(results.compareModulePath))
       << ",\n  \"opencv\": " << jsonString(results.openCvInfo) << ",\n  \"runs\": " << results.runs
       << ",\n  \"cold_caches\": " << (results.cold ? "true" : "false")
       << ",\n  \"interleaved\": " << (results.interleaved ? "true" : "false")
       << ",\n  \"kernels\": " << jsonString(results.kernels.empty() ? "widest" : results.kernels)
       << ",\n  \"floor_vector_set\": " << jsonString(results.floorVectorSet)
       << ",\n  \"all_threads\": " << results.allThreads
       << format(",\n  \"load_average\": {\"start\": %.2f, \"end\": %.2f}", results.loadAtStart,
                 results.loadAtEnd)
       << ",\n  \"timings_ms\": [\n";
  for (size_t i = 0; i < results.measurements.size(); ++i) {
    const Measurement& m = results.measurements[i];
    // A comma follows every element except the last, which keeps the array valid JSON.
    json << "    {\"frame\": " << jsonString(m.frame) << ", \"setting\": " << jsonString(m.setting)
         << ", \"contender\": " << jsonString(m.contender) << ", \"threads\": " << m.threads
         << format(", \"median\": %.4f, \"min\": %.4f", m.timing.medianMs, m.timing.minMs) << "}"
         << (i + 1 < results.measurements.size() ? ",\n" : "\n");
  }
  json << "  ],\n  \"ratios\": [\n";
  const std::vector<Ratio> ratios = results.ratios();
  for (size_t i = 0; i < ratios.size(); ++i) {
    const Ratio& r = ratios[i];
    // A missing ratio's value and a target-less ratio's target_max are written as null.
    json << "    {\"frame\": " << jsonString(r.frame) << ", \"setting\": " << jsonString(r.setting)
         << ", \"ratio\": " << jsonString(r.name)
         << (r.value < 0.0 ? std::string(", \"value\": null") : format(", \"value\": %.4f", r.value))
         << (r.target == kNoTarget ? std::string(", \"target_max\": null")
                                   : format(", \"target_max\": %g", r.target))
         << ", \"met\": " << (r.met ? "true" : "false") << "}" << (i + 1 < ratios.size() ? ",\n" : "\n");
  }
  json << "  ],\n  \"outputs\": [\n";
  for (size_t i = 0; i < results.checks.size(); ++i) {
    const OutputCheck& c = results.checks[i];
    json << "    {\"frame\": " << jsonString(c.frame) << ", \"setting\": " << jsonString(c.setting)
         << ", \"pixels\": " << c.pixels << ", \"module_vs_reference_differing\": " << c.moduleVsReference
         << ", \"opencv_vs_module_differing\": " << c.openCvVsModule
         << ", \"opencv_max_difference\": " << c.openCvMaxDifference
         << ", \"changed_by_module\": " << c.changedByModule;
    // The compared module's differing-pixel count appears only when a compared module was run.
    if (!results.compareModulePath.empty())
      json << ", \"compared_module_vs_reference_differing\": " << c.compareVsReference;
    json << "}" << (i + 1 < results.checks.size() ? ",\n" : "\n");
  }
  const Timing& d = results.dispatchMicroseconds;
  // The dispatch figures stay in microseconds here, unlike the CSV's milliseconds.
  json << "  ],\n  \"empty_dispatch_us\": {\"threads\": " << results.allThreads
       << format(", \"median\": %.3f, \"min\": %.3f", d.medianMs, d.minMs) << ", \"samples\": " << d.runs
       << ", \"dispatches_per_sample\": " << results.dispatchesPerSample
       << format(", \"target_max\": %g", kDispatchTargetMicroseconds) << "}\n}\n";
  return writeFile(path, json.str(), error);
}

}  // namespace korvex::bench
