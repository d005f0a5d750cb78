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

}  // namespace zintel::host
