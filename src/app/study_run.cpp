/*
 * Turns a study request into a list of settings and runs them on a few threads, which draw point
 * numbers from one shared counter. A result goes into the slot of its number and log lines into a
 * part file of its own, so neither the table nor the joined log depends on which thread ends
 * first. RunStudyPoints joins the threads before it reports a failure or appends the parts;
 * RunStudy then prints the table, writes the files and gives the exit status.
 */
#include "app/study_run.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "app/command_line.h"
#include "report/study_page.h"
#include "station/study.h"

namespace app {

namespace {

bool StderrIsTerminal() {
#if defined(_WIN32)
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(STDERR_FILENO) != 0;
#endif
}

std::vector<stats::StudySetting> Settings(const StudyRequest& r, stats::SweptValue& swept) {
  // The first list with more than one value names the sweep: with --loss 0,5,10 and single values
  // elsewhere this is kLoss, and the loops below make three settings in that order.
  swept = r.stations.size() > 1       ? stats::SweptValue::kStations
          : r.loss_percent.size() > 1 ? stats::SweptValue::kLoss
          : r.gap_seconds.size() > 1  ? stats::SweptValue::kGap
                                      : stats::SweptValue::kNone;
  std::vector<stats::StudySetting> settings;
  for (int stations : r.stations) {
    for (double loss : r.loss_percent) {
      for (double gap : r.gap_seconds) {
        stats::StudySetting s;
        s.stations = stations;
        s.messages = r.messages;
        s.length = r.length;
        s.gap_seconds = gap;
        s.beacon = r.beacon;
        s.loss_percent = loss;
        s.bit_error_rate = r.bit_error_rate;
        s.duration_seconds = r.duration_seconds;
        // The size before push_back is the point's own index, 0 for the first, so its seed hangs
        // on its place in the sweep and not on the thread that runs it.
        s.seed = station::StudyPointSeed(r.seed, static_cast<int>(settings.size()));
        settings.push_back(s);
      }
    }
  }
  return settings;
}

// "[#########           ]  45 %" on standard error, drawn again as it moves on.
class ProgressBar {
 public:
  ProgressBar(std::size_t points, double seconds_each)
      : done_(points), total_(seconds_each * static_cast<double>(points)) {}
  // Called from the threads that run points, so the lock covers the sum, the last percentage shown
  // and the drawing.
  void Update(std::size_t point, double simulated_seconds) {
    std::lock_guard lock(mutex_);
    done_[point] = simulated_seconds;
    Draw();
  }
  void Finish(std::size_t point, double seconds_each) { Update(point, seconds_each); }
  void Clear() { std::fputs("\r\x1b[K", stderr); }

 private:
  void Draw() {
    double sum = 0;
    for (double d : done_) sum += d;
    // Four points of 3600 s with one done and another at 1800 s give 5400 of 14400, cut to 37 %,
    // and 14 of 40 marks. The floor of 1 keeps a zero total from dividing by zero.
    const int percent = static_cast<int>(100 * sum / std::max(total_, 1.0));
    if (percent == shown_) return;
    shown_ = percent;
    constexpr int kWidth = 40;
    const int filled = percent * kWidth / 100;
    std::fprintf(stderr, "\r[%s%s] %3d %%",
                 std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(kWidth - filled), ' ').c_str(), percent);
    std::fflush(stderr);
  }

  std::mutex mutex_;
  std::vector<double> done_;
  double total_;
  int shown_ = -1;
};

// A point's part of the log, beside the log until the points are joined.
class PartFile : public platform::LineSink {
 public:
  explicit PartFile(std::string path) : path_(std::move(path)) {
    out_.open(path_, std::ios::binary | std::ios::trunc);
    if (!out_) throw std::runtime_error(CannotWrite(path_));
  }
  // Runs after a failed study too, so a part goes whether it was joined or not. Windows does not
  // delete an open file, hence the close first; the error code keeps remove from throwing here.
  ~PartFile() override {
    out_.close();
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  void WriteLine(std::string_view line) override {
    out_ << line << '\n';
    if (!out_) throw std::runtime_error(CannotWrite(path_));
  }
  // Appends the part to `log`.
  void AppendTo(std::ofstream& log, const std::string& log_path) {
    out_.close();
    std::ifstream in(path_, std::ios::binary);
    log << in.rdbuf();
    if (!log) throw std::runtime_error(CannotWrite(log_path));
  }
  static std::string CannotWrite(const std::string& path) {
    return "cannot write " + path + ": " + std::strerror(errno) +
           "; choose a file in a directory you may write to";
  }

 private:
  std::string path_;
  std::ofstream out_;
};

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  // One test is enough: a stream that failed to open, write or flush on close stays failed.
  if (out) return true;
  std::cerr << "linkchk: " << PartFile::CannotWrite(path) << "\n";
  return false;
}

}  // namespace

stats::Study RunStudyPoints(const StudyRequest& request) {
  stats::Study study;
  study.seed = request.seed;
  const std::vector<stats::StudySetting> settings = Settings(request, study.swept);
  study.points.resize(settings.size());
  std::ofstream log;
  std::vector<std::unique_ptr<PartFile>> parts;
  if (request.log) {
    log.open(*request.log, std::ios::binary | std::ios::trunc);
    if (!log) throw std::runtime_error(PartFile::CannotWrite(*request.log));
    for (std::size_t i = 0; i < settings.size(); ++i) {
      parts.push_back(std::make_unique<PartFile>(*request.log + ".part" + std::to_string(i + 1)));
    }
  }
  std::optional<ProgressBar> bar;
  if (StderrIsTerminal()) bar.emplace(settings.size(), request.duration_seconds);

  const unsigned processors = std::max(1U, std::thread::hardware_concurrency());
  const std::size_t jobs = std::min<std::size_t>(
      settings.size(), request.jobs > 0 ? static_cast<std::size_t>(request.jobs) : processors);
  std::atomic<std::size_t> next{0};
  std::mutex failure_mutex;
  std::string failure;
  auto work = [&] {
    for (std::size_t i; (i = next++) < settings.size();) {
      station::StudyPointRun run;
      run.setting = settings[i];
      if (study.swept != stats::SweptValue::kNone)
        run.name_prefix = std::string(1, 'P').append(std::to_string(i + 1)).append(1, '.');
      if (!parts.empty()) run.log = parts[i].get();
      if (bar) {
        run.progress = [&bar, i](platform::Duration simulated) {
          bar->Update(i, static_cast<double>(simulated.count()) / 1e9);
        };
      }
      // An exception leaving a thread's function would end the process, so the first one caught is
      // kept and the loop goes on with the next point.
      try {
        // Needs no lock: points was sized beforehand and the threads write different elements.
        study.points[i] = station::RunStudyPoint(run);
      } catch (const std::exception& e) {
        std::lock_guard lock(failure_mutex);
        if (failure.empty()) failure = "point " + std::to_string(i + 1) + ": " + e.what();
      }
      // A point that failed or ended early counts as complete, so the bar can still reach 100 %.
      if (bar) bar->Finish(i, request.duration_seconds);
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t j = 1; j < jobs; ++j) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();
  if (bar) bar->Clear();
  if (!failure.empty()) throw std::runtime_error("the study failed at " + failure);

  for (const auto& part : parts) part->AppendTo(log, *request.log);
  log.close();
  // Tested after close, which flushes. Without --log the stream was never opened and close marks
  // it failed, hence the check of request.log first.
  if (request.log && !log) throw std::runtime_error(PartFile::CannotWrite(*request.log));
  return study;
}

int RunStudy(const StudyRequest& request) {
  if (request.help) {
    std::cout << StudyHelpText() << std::flush;
    return 0;
  }
  stats::Study study;
  try {
    study = RunStudyPoints(request);
  } catch (const std::exception& e) {
    std::cerr << "linkchk: " << e.what() << "\n";
    return 1;
  }
  std::cout << stats::FormatStudyTable(study) << std::flush;
  bool written = true;
  // &= does not short-circuit, so the page is still written when the JSON file fails.
  if (request.json) written &= WriteFile(*request.json, stats::StudyJson(study).dump(2) + "\n");
  if (request.html) written &= WriteFile(*request.html, report::RenderStudy(study));
  return written ? 0 : 1;
}

}  // namespace app
