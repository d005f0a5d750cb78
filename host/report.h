// Where the derive's spans point in the input file, and the compile errors
// an expansion holds: what both modes of zintel-expand report.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/lexer.h"
#include "host/tree.h"

namespace zintel::host {

class SpanMap {
 public:
  SpanMap(std::string file, std::vector<SourceRange> ranges)
      : file_(std::move(file)), ranges_(std::move(ranges)) {}

  const std::string& file() const { return file_; }

  // The `--spans` tag: `c`, `m`, `LINE:COL`, or `m@LINE:COL` for the mixed
  // site located at an input tree.
  std::string tag(Span span) const;

  // `FILE:LINE:COL` of where the span starts, or of just past its end.
  std::string start_of(Span span) const { return locate(span, /*end=*/false); }
  std::string end_of(Span span) const { return locate(span, /*end=*/true); }

  // The input range of `span`; nothing for a span the derive made itself.
  const SourceRange* find(Span span) const;

  // `FILE:LINE:COL`.
  std::string at(const Position& position) const;

 private:
  std::string locate(Span span, bool end) const;

  std::string file_;
  std::vector<SourceRange> ranges_;
};

struct CompileError {
  std::string message;
  Span start;
  Span end;
};

// The `::core::compile_error!{…}` invocations at the front of an
// expansion; none for an implementation.
std::vector<CompileError> compile_errors(const TokenStream& out);

// Where in `text` (whose tokens `spans` maps) an error of the derive on the
// item whose last token is `item_last` lies. Mostly from where its start
// span starts to where its end span ends; but the parser reports running
// out of input at the span of what it ran out in, which is the derive's own
// span at the end of the item and otherwise a whole group: those errors lie
// where rustc would put them, just past the item's last token or at the
// group's closing delimiter. Nothing when a span has no place in the file.
std::optional<SourceRange> error_range(const CompileError& error, const SpanMap& spans,
                                       const std::string& text, Span item_last);

// The value of a string literal given by its source text, or nothing for
// anything else (front/lex.h's cook_string).
std::optional<std::string> string_value(const std::string& literal);

}  // namespace zintel::host
