// What `zintel-expand --check` reports, and the two ways it writes it: as
// rustc writes a diagnostic for people (`error: …`, ` --> FILE:LINE:COL`,
// the source line and a caret under the span), and as rustc's JSON
// diagnostics for tools, one object a line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/lexer.h"

namespace zintel::host {

enum class Level { Error, Warning };

// A `note:` or `help:` line under a diagnostic.
struct Note {
  const char* kind;  // "note" or "help"
  std::string message;
};

struct Diagnostic {
  Level level = Level::Error;
  std::string message;
  std::string code;  // rustc's error code (`E0583`), or empty
  // The file it is about, and where in it; no file: a diagnostic about no
  // place (an unreadable manifest). `text` is the file's source, or empty
  // when there is no range.
  std::string file;
  bool has_range = false;
  SourceRange range;
  std::vector<Note> notes;
};

// rustc's human layout, ending with a blank line. `text` is the source of
// `diagnostic.file` when it has a range.
std::string render_human(const Diagnostic& diagnostic, std::string_view text);

// One line of rustc's JSON form (`$message_type`, `message`, `code`, `level`,
// `spans`, `children`, `rendered`), with its line break. Each span has
// `file_name`, `byte_start`, `byte_end`, `line_start`, `line_end`,
// `column_start` and `column_end` (1-based, the end exclusive, in
// characters), `is_primary` and `text`.
std::string render_json(const Diagnostic& diagnostic, std::string_view text);

}  // namespace zintel::host
