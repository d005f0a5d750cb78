// `zintel-expand --check` on one derive: what the derive, and then rustc on
// what it generates, would report, without a compiler.
//
// The derive runs as the compiler runs it (wire_peer.h), and what comes
// back is read the way rustc would read it:
//   - a compile error is reported with the derive's message, where rustc
//     puts it (report.h's error_range);
//   - an abandoned expansion (a malformed attribute, a blank doc line, a doc
//     attribute it cannot read, the enum doc that
//     `#[prefix_enum_doc_attributes]` wants) is reported with the derive's
//     panic message at the attribute it is about, which the engine gives
//     when asked (wire::kLocatedAborts), although rustc can only put it at
//     the derive;
//   - each `write!`'s format string is read as far as every rustc reads it
//     alike: a `}` that closes nothing, a `{` never closed, an argument
//     after white space (`{ x}`), and placeholders by position in a
//     message the derive left as it was, since it had no argument for them,
//     are errors with rustc's messages;
//   - in the implementation, every argument the placeholders became is
//     looked up among the bindings of the pattern it is written under: a
//     positional one (`_1`) that no field binds is an error, since nothing
//     but a field makes such a name; a named one is a warning, since a
//     constant or static of that name in scope would compile;
//   - with `style`, each message's text (as the implementation writes it)
//     is held to the Rust API guidelines for error messages: lower-case
//     unless it starts with an acronym or a name, no trailing period, and
//     no Markdown, which is printed as written.
#pragma once

#include <string>
#include <vector>

#include "host/derive_sites.h"
#include "host/diagnostic.h"
#include "host/report.h"

namespace zintel::host {

class DeriveChecker {
 public:
  explicit DeriveChecker(bool style) : style_(style) {}

  // The diagnostics of `site`, an item of `text`, whose tokens `spans` maps.
  std::vector<Diagnostic> check(const DeriveSite& site, const SpanMap& spans,
                                const std::string& text);

  // How many derives were run.
  size_t derives() const { return derives_; }

 private:
  bool style_;
  size_t derives_ = 0;
};

}  // namespace zintel::host
