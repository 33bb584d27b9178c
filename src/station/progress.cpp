/*
 * Writes a test's progress to a stream or, with a count of 0, a line for each frame received. The
 * listener only compares the figures with what was last shown and posts the writing to the main
 * loop, where Tell or WriteUnwritten does it. What has been told is remembered in shown_ and
 * next_record_, so a second post for the same change writes nothing. Finish tells what posts that
 * never ran would have told.
 */
#include "station/progress.h"

#include <cstdio>

namespace station {

namespace {

constexpr int kBarCells = 20;

// Fractions of a second are dropped: 83.9 s gives "1:23", and 3725 s gives "1:02:05".
std::string Clock(platform::Duration d) {
  const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(d).count();
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
  }
  return text;
}

TestProgress Now(const stats::RunStats& figures, int count, platform::TimePoint now) {
  return {.count = count,
          .acked = figures.acked(),
          .timed_out = figures.timed_out,
          .refused = figures.refused,
          .elapsed = now - figures.start};
}

}  // namespace

std::string ProgressBar(const TestProgress& p) {
  const int done = p.done();
  // Rounds down, so the bar is full only when all are done: 19 of 30 fills 12 cells of 20. It
  // relies on done never exceeding the count, or the number of dots would go negative.
  const int filled = p.count > 0 ? done * kBarCells / p.count : 0;
  std::string bar(1, '[');
  bar.append(static_cast<std::size_t>(filled), '#')
      .append(static_cast<std::size_t>(kBarCells - filled), '.')
      .append(1, ']');
  char counts[96];
  // Padding the done figure to the digits of the count keeps the columns still as the bar is
  // redrawn: " 7/20", then "10/20".
  const int width = static_cast<int>(std::to_string(p.count).size());
  std::snprintf(counts, sizeof counts, " %*d/%d  acknowledged %d  timed out %d", width, done,
                p.count, p.acked, p.timed_out);
  bar += counts;
  if (done > 0 && done < p.count) {
    // The average time per message so far, times the messages left: 7 of 20 done in 42 s is 6 s
    // each, so 13 more give "1:18".
    bar += "  about " + Clock(p.elapsed / done * (p.count - done)) + " left";
  }
  return bar;
}

std::string MessageDoneLine(const stats::MessageRecord& m, int count) {
  std::string line = "message " + std::to_string(m.number) + " of " + std::to_string(count) + ": ";
  switch (m.outcome) {
    case stats::MessageOutcome::kAcked:
      line += "acknowledged at attempt " + std::to_string(m.attempts);
      if (m.rtt) line += ", round trip " + stats::FormatDuration(*m.rtt) + " s";
      break;
    case stats::MessageOutcome::kTimedOut:
      line += "timed out after " + std::to_string(m.attempts) + " attempts";
      break;
    case stats::MessageOutcome::kCleared:
      line += "cleared from the queue";
      break;
    case stats::MessageOutcome::kPending:
      line += "pending";
      break;
  }
  return line;
}

ProgressWriter::ProgressWriter(std::ostream& out, Style style, int count)
    : out_(out), style_(style), shown_{.count = count} {}

void ProgressWriter::Attach(control::Station& station, const stats::RunStats& figures) {
  station_ = &station;
  figures_ = &figures;
  station.Listen([this, &station, &figures](const control::StationEvent& event) {
    if (shown_.count == 0) {
      if (const auto* frame = std::get_if<control::event::FrameReceived>(&event)) {
        const char* what = frame->outcome == control::FrameOutcome::kShown    ? "shown"
                           : frame->outcome == control::FrameOutcome::kRepeat ? "a repeat"
                                                                              : "bad check bytes";
        // Kept until written, so that a signal before the next pass loses none.
        unwritten_.push_back("received a message of " + std::to_string(frame->text.size()) +
                             " characters: " + what);
        station.Post([this](control::Station&) { WriteUnwritten(); });
      }
      return;
    }
    const int done = figures.acked() + figures.timed_out + figures.refused;
    // Only Tell changes shown_, so further events before the posted call runs may post again; Tell
    // drops the extra.
    if (done != shown_.done()) {
      station.Post([this, &figures](control::Station& s) { Tell(s.io.clock.Now(), figures); });
    }
  });
  if (style_ == Style::kBar && shown_.count > 0) Write(ProgressBar(shown_));
}

void ProgressWriter::Tell(platform::TimePoint at, const stats::RunStats& figures) {
  const TestProgress now = Now(figures, shown_.count, at);
  if (now.done() == shown_.done()) return;  // two posts for one message
  // Taken before shown_ is replaced, because the lines for refusals are written from this
  // difference.
  const int refused = now.refused - shown_.refused;
  shown_ = now;
  if (style_ == Style::kBar) {
    Write(ProgressBar(now));
    return;
  }
  // The messages done since, in the order queued: the test has one in flight at a time.
  for (; next_record_ < figures.messages.size(); ++next_record_) {
    const stats::MessageRecord& m = figures.messages[next_record_];
    // Leaves next_record_ at the pending message, so the next call resumes there.
    if (m.outcome == stats::MessageOutcome::kPending) break;
    Write(MessageDoneLine(m, now.count));
  }
  for (int i = 0; i < refused; ++i) Write("a message refused (a notice on the screen says why)");
}

void ProgressWriter::Write(const std::string& text) {
  // With a count of 0 even the bar style writes plain lines, and bar_width_ stays 0.
  if (style_ == Style::kLines || shown_.count == 0) {
    out_ << text << '\n' << std::flush;
    return;
  }
  // The bar is drawn over itself: back to the line's start, blanks over a longer one.
  const std::size_t blanks = bar_width_ > text.size() ? bar_width_ - text.size() : 0;
  out_ << '\r' << text << std::string(blanks, ' ') << std::flush;
  // The width without the blanks, which have already wiped the rest: a bar of 70 after one of 90
  // adds 20 blanks and stores 70.
  bar_width_ = text.size();
}

void ProgressWriter::WriteUnwritten() {
  // The first of several posts writes all the lines waiting; the later ones find the list empty.
  for (const std::string& line : unwritten_) Write(line);
  unwritten_.clear();
}

void ProgressWriter::Finish() {
  WriteUnwritten();
  // The last message's post may not have run: the test's Escape came first.
  if (station_ != nullptr && shown_.count > 0) Tell(station_->io.clock.Now(), *figures_);
  if (bar_width_ > 0) out_ << '\n' << std::flush;
  bar_width_ = 0;
}

}  // namespace station
