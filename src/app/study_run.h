#pragma once
// `linkchk study`: runs the request's points (several at once, each on its own
// thread and deterministic on its own), prints the table, writes the JSON, the
// page and the log, and shows a progress bar on standard error when that is a
// terminal.

#include "app/study_command.h"
#include "stats/study_figures.h"

namespace app {

// The figures of every point, in the order of the sweep; the log of every
// station (each line after "@NAME ") into `log` when it is not null.
stats::Study RunStudyPoints(const StudyRequest& request, std::string* log);

// The whole subcommand; its exit status.
int RunStudy(const StudyRequest& request);

}  // namespace app
