/*
 * Turns the spans in a derive's output into places in the source file, and picks out the compile
 * errors that the output opens with. `SpanMap` resolves a span through `find`, which indexes the
 * range table; `tag` and `locate` first handle call-site, mixed-site and located spans, which have
 * no entry of their own. `compile_errors` collects each message with its two end spans, and
 * `error_range` then maps such a pair to one source range.
 */
#include "host/report.h"

#include "front/lex.h"
#include "host/text.h"

namespace zintel::host {
namespace {

std::string line_col(const Position& at) {
  return std::to_string(at.line) + ":" + std::to_string(at.column);
}

// The `::core::compile_error!{…}` invocation that starts at `out[i]`, if one
// does: eight trees, `:` `:` `core` `:` `:` `compile_error` `!` and a brace
// group holding the message literal.
std::optional<CompileError> compile_error_at(const TokenStream& out, size_t i) {
  // `compile_errors` keeps `i` below `out.size()`, so the subtraction cannot wrap, and `t[0]` to
  // `t[7]` stay in range.
  if (out.size() - i < 8) return std::nullopt;
  const TokenTree* t = &out[i];
  if (!(t[0].is_punct(':') && t[1].is_punct(':') && t[2].is_ident("core") && t[3].is_punct(':') &&
        t[4].is_punct(':') && t[5].is_ident("compile_error") && t[6].is_punct('!') &&
        t[7].is_group(Delimiter::Brace))) {
    return std::nullopt;
  }
  const Group& body = *t[7].group();
  std::optional<std::string> message;
  if (body.stream.size() == 1 && body.stream[0].literal()) {
    message = string_value(body.stream[0].literal()->text);
  }
  // Not a plain message: show the tokens themselves rather than nothing.
  if (!message) message = to_text(body.stream);
  // The error runs from the first `:` to the brace group, whose spans may point at different input
  // trees.
  return CompileError{std::move(*message), t[0].span(), body.span};
}

}  // namespace

std::string SpanMap::tag(Span span) const {
  if (span.is_call_site()) return "c";
  if (span.is_mixed_site()) return "m";
  // The mixed site located at an input tree: `m@` and where it points.
  if (span.is_located()) return "m@" + tag(span.location());
  if (const SourceRange* range = find(span)) return line_col(range->start);
  return "?" + std::to_string(span.input_index());
}

const SourceRange* SpanMap::find(Span span) const {
  if (!span.is_input() || span.input_index() >= ranges_.size()) return nullptr;
  return &ranges_[span.input_index()];
}

std::string SpanMap::locate(Span span, bool end) const {
  if (span.is_call_site()) return "<call site>";
  if (span.is_mixed_site()) return "<mixed site>";
  // Reported where the compiler reports it: at the tree it is located at.
  if (span.is_located()) return locate(span.location(), end);
  if (const SourceRange* range = find(span)) {
    return file_ + ":" + line_col(end ? range->end : range->start);
  }
  return "<unknown span " + std::to_string(span.input_index()) + ">";
}

std::string SpanMap::at(const Position& position) const { return file_ + ":" + line_col(position); }

std::vector<CompileError> compile_errors(const TokenStream& out) {
  std::vector<CompileError> errors;
  // Stops at the first tree that does not start an invocation, so an error after other output is
  // not collected.
  for (size_t i = 0; i < out.size(); i += 8) {
    std::optional<CompileError> error = compile_error_at(out, i);
    if (!error) break;
    errors.push_back(std::move(*error));
  }
  return errors;
}

std::optional<SourceRange> error_range(const CompileError& error, const SpanMap& spans,
                                       const std::string& text, Span item_last) {
  // `find` accepts input spans only, so a located span is replaced by its location first.
  const Span start_span = error.start.is_located() ? error.start.location() : error.start;
  const Span end_span = error.end.is_located() ? error.end.location() : error.end;
  const SourceRange* start = spans.find(start_span);
  const SourceRange* end = spans.find(end_span);
  // When either end has no table entry, the error becomes an empty range just past the item's last
  // token.
  if (!start || !end) {
    const SourceRange* last = spans.find(item_last);
    if (!last) return std::nullopt;
    return SourceRange{last->end, last->end};
  }
  const bool ran_out = error.message.compare(0, 23, "unexpected end of input") == 0;
  const size_t open = start->start.offset, close = start->end.offset;
  // Input that ran out inside a group is reported at its closing delimiter. For `(a)` at offsets
  // 10 to 13, `text[12]` is `)`, and the range is 12 to 13. The delimiter is one byte and one
  // column wide, so both step back by 1.
  if (ran_out && start_span == end_span && close > open + 1 && close <= text.size()) {
    const char o = text[open], c = text[close - 1];
    if ((o == '(' && c == ')') || (o == '[' && c == ']') || (o == '{' && c == '}')) {
      Position delimiter = start->end;
      delimiter.offset -= 1;
      delimiter.column -= 1;
      return SourceRange{delimiter, start->end};
    }
  }
  return SourceRange{start->start, end->end};
}

std::optional<std::string> string_value(const std::string& literal) {
  zintel::Arena arena;
  zintel::Str value;
  if (!zintel::cook_string(zintel::Str{literal.data(), static_cast<uint32_t>(literal.size())},
                           arena, value)) {
    return std::nullopt;
  }
  // Copies the value out before `arena` is destroyed.
  return std::string(value.data, value.size);
}

}  // namespace zintel::host
