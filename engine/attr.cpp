/*
 * Turns an item's attributes into Display records and writes those records out as `write!` calls.
 * AttrsHelper takes its options once, from the list given to its constructor; display then reads
 * whichever list it is handed, and display_with_input runs it on the enum's list before the
 * variant's. Failures leave in two ways: a Result error from the shorthand step is passed up,
 * while unusable attributes panic. The finished records go to append_tokens, whose variant
 * overload builds on the plain one.
 */
#include "attr.h"

#include <string>
#include <string_view>

#include "platform/literal.h"
#include "platform/panic.h"
#include "platform/parse.h"
#include "platform/unicode.h"

namespace zintel {
namespace {

constexpr std::string_view kParagraphBreak =
    "Paragraph breaks in multi-line doc comments are disabled by default by zintel. Please "
    "consider using block doc comments (/** */) or adding the #[ignore_extra_doc_attributes] "
    "attribute to your type next to the derive";

constexpr std::string_view kMissingEnumDoc =
    "Missing doc comment on enum with #[prefix_enum_doc_attributes]. Please remove the attribute "
    "or add a doc comment to the enum itself.";

bool has_attribute(const syntax::Attributes& attributes, std::string_view name) {
  for (const auto& attr : attributes) {
    if (attr.path_is(name)) return true;
  }
  return false;
}

// Written the way Rust's `{:?}` writes a string.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

// The string literal of `#[doc = "…"]`; any other doc attribute is a form
// this derive cannot read (`#[doc(hidden)]`, `#[doc = concat!(…)]`, …).
const Literal& doc_literal(const syntax::Attribute& attr) {
  if (attr.form == syntax::Attribute::Form::NameValue && attr.value_literal &&
      string_literal_value(attr.value_literal->text)) {
    // The reference points into `attr`, so it lasts no longer than the attribute list.
    return *attr.value_literal;
  }
  panic("not implemented");
}

// One doc attribute's text: every line trimmed of white space and of its
// leading run of `*` (the decoration of block comments), the lines joined
// again, the whole trimmed. Empty means a blank line.
std::string clean_doc(std::string_view value) {
  // For `\n * First\n * Second\n ` the lines become empty, `First`, `Second` and empty, and the
  // final trim leaves `First\nSecond`. A blank line between two others survives as a newline, so
  // the result is empty only when no line has text.
  std::string out;
  size_t start = 0;
  for (;;) {
    size_t newline = value.find('\n', start);
    std::string_view line = value.substr(
        start, newline == std::string_view::npos ? std::string_view::npos : newline - start);
    line = trim_white_space(line);
    while (!line.empty() && line.front() == '*') line.remove_prefix(1);
    out.append(trim_white_space(line));
    if (newline == std::string_view::npos) break;
    out += '\n';
    // After a trailing newline, start equals the size, which substr accepts, giving an empty last
    // line.
    start = newline + 1;
  }
  return std::string(trim_white_space(out));
}

}  // namespace

AttrsHelper::AttrsHelper(const syntax::Attributes& attributes, bool unit_struct)
    : ignore_extra_doc_attributes(has_attribute(attributes, "ignore_extra_doc_attributes")),
      prefix_enum_doc_attributes(has_attribute(attributes, "prefix_enum_doc_attributes")),
      unit_struct(unit_struct) {}

Result<std::optional<Display>> AttrsHelper::display(const syntax::Attributes& attributes) const {
  for (const auto& attr : attributes) {
    // The first `zintel` attribute decides: later ones and the doc comments go unread.
    if (!attr.path_is("zintel")) continue;
    Result<Literal> literal = syntax::parse_string_argument(attr);
    if (!literal) {
      panic("#[zintel(\"foo\")] must contain string arguments: Error(" +
            quoted(literal.error().messages().front().text) + ")");
    }
    Result<Display> record = expand_shorthand(Display{std::move(literal).value(), {}}, unit_struct);
    if (!record) return std::move(record).error();
    return std::optional(std::move(record).value());
  }

  const syntax::Attribute* first_doc = nullptr;
  for (const auto& attr : attributes) {
    if (attr.path_is("doc")) {
      first_doc = &attr;
      break;
    }
  }
  if (first_doc == nullptr) return std::optional<Display>();

  // The whole joined message carries the span of the first doc literal.
  const Span span = doc_literal(*first_doc).span;
  std::string message;
  bool first = true;
  for (const auto& attr : attributes) {
    if (!attr.path_is("doc")) continue;
    // The optional can be dereferenced unchecked because doc_literal panics unless the literal has
    // a string value.
    std::string text = clean_doc(*string_literal_value(doc_literal(attr).text));
    if (text.empty()) {
      if (!ignore_extra_doc_attributes) panic(std::string(kParagraphBreak));
      // With the option set, the message ends at the first blank attribute, and later ones are not
      // even checked for their form.
      break;
    }
    if (!first) message += ' ';
    message += text;
    first = false;
  }

  Result<Display> record = shorthand(message, span, unit_struct);
  if (!record) return std::move(record).error();
  return std::optional(std::move(record).value());
}

Result<std::optional<VariantDisplay>> AttrsHelper::display_with_input(
    const syntax::Attributes& enum_attributes, const syntax::Attributes& variant_attributes) const {
  std::optional<Display> enum_display;
  if (prefix_enum_doc_attributes) {
    auto got = display(enum_attributes);
    if (!got) return std::move(got).error();
    // The enum's message is required before the variant is looked at, so its absence panics even
    // for a variant that has no message either.
    if (!got.value()) panic(std::string(kMissingEnumDoc));
    enum_display = std::move(got.value());
  }
  auto variant = display(variant_attributes);
  if (!variant) return std::move(variant).error();
  // An enum message alone makes no record: it is dropped here.
  if (!variant.value()) return std::optional<VariantDisplay>();
  return std::optional(VariantDisplay{std::move(enum_display), std::move(*variant.value())});
}

Ident formatter_ident() { return Ident("formatter", Span::mixed_site()); }

namespace {

// `::core::write!(formatter, …)`.
void append_write(TokenBuilder& out, TokenStream args) {
  out.op("::").ident("core").op("::").ident("write").punct('!');
  out.group(Delimiter::Parenthesis, std::move(args));
}

// `formatter,`, the first of write!'s arguments.
TokenStream write_args() {
  return TokenBuilder().append(TokenTree(formatter_ident())).punct(',').take();
}

}  // namespace

void append_tokens(const Display& record, TokenStream& tokens) {
  TokenStream inner = write_args();
  // No comma is put after the format literal, so args that are not empty must begin with their
  // own.
  inner.push_back(TokenTree(record.fmt));
  for (const TokenTree& tree : record.args) inner.push_back(tree);
  TokenBuilder out;
  append_write(out, std::move(inner));
  append_stream(tokens, std::move(out.stream()));
}

void append_tokens(const VariantDisplay& record, TokenStream& tokens) {
  // For `Config error` and `missing key {0}` with the value `a`, three writes print `Config error:
  // missing key a`. Each `?` stops at a failed write; the last write has none, so its result is
  // left to the code around these tokens.
  if (record.enum_display) {
    append_tokens(*record.enum_display, tokens);
    TokenBuilder out;
    out.punct('?').punct(';');
    TokenStream separator = write_args();
    separator.push_back(Literal::string(": ", Span::call_site()));
    append_write(out, std::move(separator));
    out.punct('?').punct(';');
    append_stream(tokens, std::move(out.stream()));
  }
  append_tokens(record.variant_display, tokens);
}

}  // namespace zintel
