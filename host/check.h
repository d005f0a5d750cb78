// `zintel-expand --check PATH…`: every derive of the crates or files the
// paths name (crate_files.h), checked as derive_check.h says, reported in
// rustc's layout on standard error or, with `json`, as rustc's JSON
// diagnostics on standard output, one object a line.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace zintel::host {

struct CheckOptions {
  std::vector<std::string> paths;  // `-`: standard input, as one file
  bool style = false;              // the style lints too
  bool json = false;
  bool deny_warnings = false;  // a warning fails as an error does
};

// Returns the exit status: 0 nothing to report, or only warnings that are
// not denied; 1 an error (or a denied warning); 2 a path that cannot be
// read.
int check(const CheckOptions& options, std::ostream& out, std::ostream& err);

}  // namespace zintel::host
