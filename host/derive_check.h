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
//     panic message at the attribute it is about, although rustc can only
//     put it at the derive (see locate_abort below);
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
  // Whether the engine takes the request to locate its aborts; cleared the
  // first time it refuses, after which aborts are located by probing.
  bool engine_locates_aborts_ = true;
};

// The request bit that asks the engine, together with
// wire::kAbortsAsErrors, to put the compile error of an abort at the tokens
// the abort is about rather than at the call site:
//   - `#[zintel(…)]` that is not one string literal: that attribute;
//   - a doc attribute other than `#[doc = "…"]` among those a message is
//     read from (`#[doc(hidden)]`, `#[doc = concat!(…)]`): that attribute;
//   - a blank doc line without `#[ignore_extra_doc_attributes]`: that line;
//   - `#[prefix_enum_doc_attributes]` on an enum without a message: that
//     attribute.
// The compile error spans the attribute from its `#` to its brackets (a doc
// comment is one token), with the abort's message as its text. The crate
// never sends it: rustc puts a derive's panic at the derive, and the
// expansion stays what it is. An engine that does not know the bit refuses
// the request as malformed, and the host then locates aborts itself.
inline constexpr uint8_t kLocatedAborts = 2;

// Where an abort of the derive on `item` (its derive attributes stripped)
// with `message` lies, as a compile error's start and end spans; false when
// it cannot be told. Asks the engine (kLocatedAborts) while
// `engine_locates` holds, and clears it when the engine refuses; otherwise,
// or when the engine's answer has no place, finds the attribute by running
// the derive on parts of the item: the first attribute (of the enum's own,
// then of the first variant that aborts alone) up to which the item aborts
// with the same message. The derive reads attributes in order and stops at
// the first it cannot take, so that attribute is the one it is about. The
// options it reads wherever they stand only keep it from aborting, but for
// the one that has an enum's own message read: so the enum's attributes
// are tried on a struct first.
bool locate_abort(const TokenStream& item, const std::string& message, bool& engine_locates,
                  Span& start, Span& end);

}  // namespace zintel::host
