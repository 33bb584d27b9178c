#pragma once
// `linkchk study`: runs the request's points (several at once, each on its own
// thread and deterministic on its own), prints the table, writes the JSON, the
// page and the log, and shows a progress bar on standard error when that is a
// terminal.

#include "app/study_command.h"
#include "stats/study_figures.h"

namespace app {

// The figures of every point, in the order of the sweep; with request.log,
// that file holds every station's lines (each after "@NAME "), point after
// point. Throws std::runtime_error when a point fails or the log cannot be
// written.
stats::Study RunStudyPoints(const StudyRequest& request);

// The whole subcommand; its exit status.
int RunStudy(const StudyRequest& request);

}  // namespace app
