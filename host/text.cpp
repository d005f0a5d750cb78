#include "host/text.h"

#include <utility>
#include <vector>

namespace zintel::host {
namespace {

char open_char(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis:
      return '(';
    case Delimiter::Brace:
      return '{';
    case Delimiter::Bracket:
      return '[';
    case Delimiter::None:
      break;
  }
  return 0;
}

char close_char(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis:
      return ')';
    case Delimiter::Brace:
      return '}';
    case Delimiter::Bracket:
      return ']';
    case Delimiter::None:
      break;
  }
  return 0;
}

class Writer {
 public:
  explicit Writer(const SpanTagger& tagger) : tagger_(tagger) {}

  // A work list of the groups being written, not recursion: the input may
  // nest deeper than the stack would allow.
  void stream(const TokenStream& trees) {
    struct Frame {
      const TokenStream* trees;
      size_t next;
      const Group* group;  // whose content this is; null at the top
    };
    std::vector<Frame> stack{{&trees, 0, nullptr}};
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next == top.trees->size()) {
        const Group* group = top.group;
        stack.pop_back();
        if (group != nullptr) close(*group);
        continue;
      }
      const TokenTree& tree = (*top.trees)[top.next++];
      if (const Group* group = tree.group()) {
        open(*group);
        stack.push_back(Frame{&group->stream, 0, group});
      } else {
        leaf(tree);
      }
    }
  }

  std::string take() { return std::move(out_); }

 private:
  void separate() {
    if (!out_.empty() && space_) out_ += ' ';
    space_ = true;
  }

  void tag(Span span) {
    if (!tagger_) return;
    std::string t = tagger_(span);
    if (!t.empty()) out_ += '@' + t;
  }

  void leaf(const TokenTree& tree) {
    if (const Ident* ident = tree.ident()) {
      separate();
      out_ += ident->to_string();
      tag(ident->span);
    } else if (const Literal* literal = tree.literal()) {
      separate();
      out_ += literal->text;
      tag(literal->span);
    } else if (const Punct* punct = tree.punct()) {
      separate();
      out_ += punct->ch;
      tag(punct->span);
      space_ = punct->spacing == Spacing::Alone;
    }
  }

  // An invisible group is written as its content alone.
  void open(const Group& group) {
    if (group.delimiter == Delimiter::None) return;
    separate();
    out_ += open_char(group.delimiter);
    tag(group.span);
    if (!group.stream.empty()) {
      out_ += ' ';
      space_ = false;
    }
  }

  void close(const Group& group) {
    if (group.delimiter == Delimiter::None) return;
    if (!group.stream.empty()) out_ += ' ';
    out_ += close_char(group.delimiter);
    space_ = true;
  }

  const SpanTagger& tagger_;
  std::string out_;
  bool space_ = false;
};

}  // namespace

std::string to_text(const TokenStream& stream, const SpanTagger& tagger) {
  Writer writer(tagger);
  writer.stream(stream);
  return writer.take();
}

}  // namespace zintel::host
