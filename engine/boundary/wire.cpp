#include "boundary/wire.h"

#include <string_view>
#include <utility>

#include "boundary/codec.h"

namespace zintel::wire {
namespace {

// Trees are numbered below Span::kMaxInputIndex, so that every span of
// every kind, and the origin i, has a value of its own; the wire's spans
// (2 + n + i at most) then fit 32 bits too.
constexpr uint64_t kMaxInputTrees = Span::kMaxInputIndex;

}  // namespace

TokenStream decode_input(const uint8_t* data, size_t size, std::vector<const TokenTree*>* table,
                         uint8_t* flags) {
  Reader r(data, size, "input");
  const uint8_t given = r.byte();
  if ((given & ~kKnownFlags) != 0) r.fail("unknown flags ", given);
  if (flags != nullptr) *flags = given;
  StreamDecoder decoder(r, table);
  uint64_t next = 0;
  return decoder.run([&](TokenStream& into) {
    if (next >= kMaxInputTrees) r.fail("too many trees");
    auto index = static_cast<uint32_t>(next++);
    Span span = Span::input(index);
    uint8_t tag = r.byte();
    switch (tag) {
      case kIdent:
      case kRawIdent: {
        std::string_view text = r.token_text();
        into.push_back(TokenTree(Ident()));
        Ident& ident = *into.back().ident();
        ident.text.assign(text.data(), text.size());
        ident.raw = tag == kRawIdent;
        ident.span = span;
        ident.origin = index;
        return;
      }
      case kPunctAlone:
      case kPunctJoint: {
        Punct punct(r.punct(), tag == kPunctJoint ? Spacing::Joint : Spacing::Alone, span);
        punct.origin = index;
        into.push_back(TokenTree(punct));
        return;
      }
      case kLiteral: {
        std::string_view text = r.token_text();
        into.push_back(TokenTree(Literal()));
        Literal& literal = *into.back().literal();
        literal.text.assign(text.data(), text.size());
        literal.span = span;
        literal.origin = index;
        return;
      }
      case kGroup: {
        Delimiter delimiter = r.delimiter();
        decoder.group_children(r.varint());
        into.push_back(TokenTree(Group()));
        Group& group = *into.back().group();
        group.delimiter = delimiter;
        group.span = span;
        group.origin = index;
        return;
      }
      default:
        r.bad_tag(tag);
    }
  });
}

namespace {

// The same token, at the same span (a group's trees aside).
bool same_token(const TokenTree& a, const TokenTree& b) {
  if (a.kind() != b.kind() || a.span() != b.span()) return false;
  if (const Ident* x = a.ident()) return x->text == b.ident()->text && x->raw == b.ident()->raw;
  if (const Punct* x = a.punct()) return x->ch == b.punct()->ch && x->spacing == b.punct()->spacing;
  if (const Literal* x = a.literal()) return x->text == b.literal()->text;
  return a.group()->delimiter == b.group()->delimiter;
}

// A string literal the crate may build from its contents alone: quotes
// around printable ASCII with no `"` and no `\`, which every compiler's
// escaping leaves as it is.
bool is_plain_string(std::string_view text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    if (!is_plain_string_byte(static_cast<uint8_t>(text[i]))) return false;
  }
  return true;
}

// The crate trusts the texts it is sent to be UTF-8.
void check_text(const std::string& text) {
  if (!is_utf8(text)) throw WireError("output text is not UTF-8");
}

[[noreturn]] void out_of_range(const char* what, uint32_t index, size_t count) {
  throw WireError(what + std::to_string(index) + " of only " + std::to_string(count));
}

// What encoding needs to know of one copy of an input tree in the output.
// Copies are numbered in the pre-order in which encoding meets them.
struct TreeFacts {
  size_t end = 0;        // the number of the first copy after its descendants
  bool changed = false;  // no longer what its input tree was
};

// The facts of every copy in `stream`, by its number. A changed copy
// claims to be a copy of an input tree but is not what that tree was:
// changed after it was copied, or holding trees that are not the input's
// own. Such a tree must go out as what it is now, not as a reference, or
// the compiler would get the original while the host prints the change.
// One pass, children before their group.
std::vector<TreeFacts> tree_facts(const TokenStream& stream,
                                  const std::vector<const TokenTree*>& input) {
  std::vector<TreeFacts> facts;
  auto finish = [&](const TokenTree& tree, size_t index) {
    facts[index].end = facts.size();
    uint32_t origin = tree.origin();
    if (origin == kNoOrigin || origin >= input.size()) return;
    const TokenTree& original = *input[origin];
    bool same = same_token(tree, original);
    if (same && tree.group()) {
      const TokenStream& now = tree.group()->stream;
      const TokenStream& then = original.group()->stream;
      same = now.size() == then.size();
      size_t child = index + 1;
      for (size_t i = 0; same && i < now.size(); ++i) {
        // A child with the input child's origin is a copy, numbered next.
        same = now[i].origin() == then[i].origin() && !facts[child].changed;
        if (same) child = facts[child].end;
      }
    }
    facts[index].changed = !same;
  };
  struct Frame {
    const TokenStream* trees;
    size_t next;
    const TokenTree* owner;
    size_t owner_index;
  };
  std::vector<Frame> stack{{&stream, 0, nullptr, 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.trees->size()) {
      const TokenTree* owner = top.owner;
      size_t owner_index = top.owner_index;
      stack.pop_back();
      if (owner != nullptr) finish(*owner, owner_index);
      continue;
    }
    const TokenTree& tree = (*top.trees)[top.next++];
    const bool copy = tree.origin() != kNoOrigin;
    size_t index = facts.size();
    if (copy) facts.emplace_back();
    if (const Group* group = tree.group(); group && !group->stream.empty()) {
      stack.push_back(Frame{&group->stream, 0, copy ? &tree : nullptr, index});
    } else if (copy) {
      finish(tree, index);
    }
  }
  return facts;
}

}  // namespace

std::vector<uint8_t> encode_output(const TokenStream& stream,
                                   const std::vector<const TokenTree*>& input) {
  const size_t input_count = input.size();
  // Whether a copy of a single token changed is one comparison; a copy of
  // a group needs the facts of the trees inside, found in one pass over the
  // whole output when the first such copy comes. Most expansions copy
  // names only, and never make that pass.
  std::vector<TreeFacts> facts;
  bool have_facts = false;
  size_t next = 0;  // the number of the next copy
  Writer w;
  // Spans 0 and 1 are the call and mixed sites, 2 + i input tree i, and
  // 2 + n + i the mixed site located at input tree i.
  auto span_of = [&](Span span) -> uint32_t {
    if (span.is_call_site()) return 0;
    if (span.is_mixed_site()) return 1;
    const bool located = span.is_located();
    const uint32_t index = located ? span.location().input_index() : span.input_index();
    if (index >= input_count) out_of_range("span of input tree ", index, input_count);
    return static_cast<uint32_t>(2 + index + (located ? input_count : 0));
  };
  w.varint(stream.size());
  for_each_preorder(stream, [&](const TokenTree& tree) {
    uint32_t origin = tree.origin();
    if (origin != kNoOrigin) {
      if (!have_facts && tree.group() != nullptr) {
        facts = tree_facts(stream, input);
        have_facts = true;
      }
      bool changed;
      size_t end = next + 1;
      if (have_facts) {
        changed = facts[next].changed;
        end = facts[next].end;
      } else {
        changed = origin < input_count && !same_token(tree, *input[origin]);
      }
      ++next;
      if (!changed) {
        if (origin >= input_count) {
          out_of_range("reference to input tree ", origin, input_count);
        }
        w.reference(origin);
        next = end;
        return false;  // the crate's copy brings its children along
      }
    }
    if (const Ident* ident = tree.ident()) {
      check_text(ident->text);
      w.token(ident->raw ? kRawIdent : kIdent, span_of(ident->span), ident->text);
    } else if (const Punct* punct = tree.punct()) {
      auto ch = static_cast<uint8_t>(punct->ch);
      if (!is_punct_char(ch)) throw WireError("output punctuation is not one the compiler accepts");
      w.punct(punct->spacing == Spacing::Joint ? kPunctJoint : kPunctAlone, span_of(punct->span),
              ch);
    } else if (const Literal* literal = tree.literal()) {
      const std::string& text = literal->text;
      if (is_plain_string(text)) {
        w.token(kString, span_of(literal->span), std::string_view(text).substr(1, text.size() - 2));
      } else {
        check_text(text);
        w.token(kLiteral, span_of(literal->span), text);
      }
    } else if (const Group* group = tree.group()) {
      w.group(static_cast<uint8_t>(group->delimiter), span_of(group->span), group->stream.size());
    }
    return true;
  });
  return w.take();
}

std::vector<const TokenTree*> preorder(const TokenStream& stream) {
  std::vector<const TokenTree*> table;
  for_each_preorder(stream, [&table](const TokenTree& tree) {
    table.push_back(&tree);
    return true;
  });
  return table;
}

}  // namespace zintel::wire
