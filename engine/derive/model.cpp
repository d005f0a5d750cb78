// Reading the item once: the options, then the message of the struct or
// of every variant (an override attribute or the doc comments), then the
// where clause's additions. A malformed attribute abandons the expansion:
// that is a failure of kind Panic here, which the boundary reports as the
// derive's panic.
#include "derive/model.h"

#include <cstring>

#include "front/lex.h"

namespace zintel {
namespace {

const char kParagraphBreak[] =
    "Paragraph breaks in multi-line doc comments are disabled by default by zintel. Please "
    "consider using block doc comments (/** */) or adding the #[ignore_extra_doc_attributes] "
    "attribute to your type next to the derive";

const char kMissingEnumDoc[] =
    "Missing doc comment on enum with #[prefix_enum_doc_attributes]. Please remove the attribute "
    "or add a doc comment to the enum itself.";

bool out_of_memory(Failure& fail) { return fail_internal(fail, str("out of memory")); }

// The first attribute named `name`, or null.
const Attribute* find_attribute(Tokens tokens, const Attributes& attrs, const char* name) {
  for (const Attribute& attr : attrs) {
    if (attr.path_is(tokens, name)) return &attr;
  }
  return nullptr;
}

// An abort about `attr`, from its `#` to its brackets.
bool abort_at(const Attribute& attr, Str text, Failure& fail) {
  return fail_panic(fail, Span::input(attr.pound), Span::input(attr.brackets), text);
}

// What reading one item's messages needs.
struct MessageReader {
  Tokens tokens;
  Arena& arena;
  bool ignore_extra_doc_attributes;
  // The item is a unit struct, whose `Self` is also its value.
  bool unit_struct;
};

// `#[zintel(…)]` that is not one string literal: the parser's message,
// written the way Rust's `{:?}` writes a string.
ZINTEL_COLD bool override_abort(Str why, const Attribute& attr, Arena& arena, Failure& fail) {
  char* quoted = arena.alloc<char>(2 * why.size);
  if (quoted == nullptr) return out_of_memory(fail);
  uint32_t size = 0;
  for (uint32_t i = 0; i < why.size; ++i) {
    if (why.data[i] == '"' || why.data[i] == '\\') quoted[size++] = '\\';
    quoted[size++] = why.data[i];
  }
  Str parts[3] = {str("#[zintel(\"foo\")] must contain string arguments: Error(\""),
                  Str{quoted, size}, str("\")")};
  Str text = arena.concat(parts, 3);
  if (text.data == nullptr) return out_of_memory(fail);
  return abort_at(attr, text, fail);
}

// The message of an override attribute.
bool read_override(const MessageReader& r, const Attribute& attr, Message& out, Failure& fail) {
  uint32_t literal;
  Failure why;
  if (!string_argument(r.tokens, attr, r.arena, literal, why)) {
    if (why.kind == FailKind::Internal) {
      fail = why;
      return false;
    }
    return override_abort(why.text, attr, r.arena, fail);
  }
  const Span span = Span::input(literal);
  Str value;
  if (!cook_string(r.tokens.data[literal].text, r.arena, value)) {
    // Not a string the rewrite can read: it goes out as it came.
    out = Message{span, literal, Str{"", 0}, nullptr, 0};
    return true;
  }
  bool rewritten;
  if (!read_format(value, r.unit_struct, span, r.arena, out, rewritten, fail)) return false;
  if (!rewritten) out.literal = literal;
  return true;
}

// Without its leading run of `*` (the decoration of block comments),
// trimmed of white space on both sides of that run.
Str clean_line(Str line) {
  line = trim_white_space(line);
  if (line.empty() || line.data[0] != '*') return line;  // trimmed already
  while (!line.empty() && line.data[0] == '*') line = Str{line.data + 1, line.size - 1};
  return trim_white_space(line);
}

// One doc attribute's text: every line cleaned, the lines joined again,
// the whole trimmed. Empty means a blank line.
bool clean_doc(Str value, Arena& arena, Str& out) {
  if (std::memchr(value.data, '\n', value.size) == nullptr) {
    out = clean_line(value);
    return true;
  }
  char* to = arena.alloc<char>(value.size);
  if (to == nullptr) return false;
  uint32_t size = 0;
  uint32_t start = 0;
  for (;;) {
    uint32_t end = start;
    while (end < value.size && value.data[end] != '\n') ++end;
    Str line = clean_line(Str{value.data + start, end - start});
    for (uint32_t i = 0; i < line.size; ++i) to[size++] = line.data[i];
    if (end == value.size) break;
    to[size++] = '\n';
    start = end + 1;
  }
  out = trim_white_space(Str{to, size});
  return true;
}

// The message of the doc attributes, from the first to a blank line, its
// lines joined by one space.
bool read_docs(const MessageReader& r, const Attributes& attrs, uint32_t first, Message& out,
               Failure& fail) {
  Str message{"", 0};
  Span span = Span::call_site();
  for (uint32_t i = first; i < attrs.size; ++i) {
    const Attribute& attr = attrs[i];
    if (i != first && !attr.path_is(r.tokens, "doc")) continue;
    // Only `#[doc = "…"]` can be read, not `#[doc(hidden)]`,
    // `#[doc = concat!(…)]`, ….
    Str value;
    if (attr.form != Attribute::Form::NameValue || attr.value_literal == kNone ||
        !cook_string(r.tokens.data[attr.value_literal].text, r.arena, value)) {
      return abort_at(attr, str("not implemented"), fail);
    }
    // The message is at the first doc attribute, even when that is blank.
    if (i == first) span = Span::input(attr.value_literal);
    Str text;
    if (!clean_doc(value, r.arena, text)) return out_of_memory(fail);
    if (text.empty()) {
      if (!r.ignore_extra_doc_attributes) return abort_at(attr, str(kParagraphBreak), fail);
      break;
    }
    if (i == first) {
      message = text;  // most messages are one line, and are not copied
      continue;
    }
    Str parts[3] = {message, Str{" ", 1}, text};
    message = r.arena.concat(parts, 3);
    if (message.data == nullptr) return out_of_memory(fail);
  }
  bool rewritten;
  return read_format(message, r.unit_struct, span, r.arena, out, rewritten, fail);
}

// The message of one attribute list: `#[zintel("…")]` if present, else the
// doc comments; `found` false when it has neither.
bool read_message(const MessageReader& r, const Attributes& attrs, Message& out, bool& found,
                  Failure& fail) {
  found = true;
  // One pass: an override anywhere wins over the doc comments.
  uint32_t first_doc = kNone;
  for (uint32_t i = 0; i < attrs.size; ++i) {
    if (attrs[i].path_is(r.tokens, "zintel")) return read_override(r, attrs[i], out, fail);
    if (first_doc == kNone && attrs[i].path_is(r.tokens, "doc")) first_doc = i;
  }
  if (first_doc != kNone) return read_docs(r, attrs, first_doc, out, fail);
  found = false;
  return true;
}

}  // namespace

bool read_model(Tokens tokens, const Item& item, Arena& arena, Model& out, Failure& fail) {
  out = Model{tokens, &item, Constraints{}, nullptr, nullptr, nullptr};
  if (item.kind == Item::Kind::Union) {
    return fail_error(fail, Span::input(item.first), Span::input(item.last),
                      str("Unions are not supported"));
  }
  MessageReader r{tokens, arena,
                  find_attribute(tokens, item.attrs, "ignore_extra_doc_attributes") != nullptr,
                  false};
  if (item.kind == Item::Kind::Struct) {
    r.unit_struct = item.fields.kind == Fields::Kind::Unit;
    Message* message = arena.alloc<Message>(1);
    if (message == nullptr) return out_of_memory(fail);
    bool found;
    if (!read_message(r, item.attrs, *message, found, fail)) return false;
    if (!found) return true;  // undocumented: no implementation
    out.message = message;
  } else if (!item.variants.empty()) {
    const Vec<Variant>& variants = item.variants;
    // The enum's message goes in front of every variant's; it is read where
    // the first variant's is, so that its failures come first.
    if (const Attribute* wants = find_attribute(tokens, item.attrs, "prefix_enum_doc_attributes")) {
      Message* prefix = arena.alloc<Message>(1);
      if (prefix == nullptr) return out_of_memory(fail);
      bool found;
      if (!read_message(r, item.attrs, *prefix, found, fail)) return false;
      if (!found) return abort_at(*wants, str(kMissingEnumDoc), fail);
      out.prefix = prefix;
    }
    // Every variant's message is read before a missing one is reported, so
    // that a malformed attribute anywhere aborts first.
    Message* messages = arena.alloc<Message>(variants.size);
    if (messages == nullptr) return out_of_memory(fail);
    bool any = false;
    uint32_t first_missing = kNone;
    for (uint32_t i = 0; i < variants.size; ++i) {
      bool found;
      if (!read_message(r, variants[i].attrs, messages[i], found, fail)) return false;
      any |= found;
      if (!found && first_missing == kNone) first_missing = i;
    }
    // None documented is the enum's fault, else the first undocumented
    // variant's.
    if (!any) {
      return fail_error(fail, Span::input(item.first), Span::input(item.last),
                        str("Missing doc comments"));
    }
    if (first_missing != kNone) {
      const Variant& variant = variants[first_missing];
      return fail_error(fail, Span::input(variant.first), Span::input(variant.last),
                        str("missing doc comment"));
    }
    out.variants = messages;
  }
  return read_bounds(tokens, item.generics, arena, out.bounds, fail);
}

}  // namespace zintel
