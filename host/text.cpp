#include "host/text.h"

#include <utility>

namespace zintel {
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

  void stream(const TokenStream& trees) {
    for (const TokenTree& tree : trees) this->tree(tree);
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

  void tree(const TokenTree& tree) {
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
    } else if (const Group* group = tree.group()) {
      if (group->delimiter == Delimiter::None) {
        stream(group->stream);
        return;
      }
      separate();
      out_ += open_char(group->delimiter);
      tag(group->span);
      if (!group->stream.empty()) {
        out_ += ' ';
        space_ = false;
        stream(group->stream);
        out_ += ' ';
      }
      out_ += close_char(group->delimiter);
      space_ = true;
    }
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

}  // namespace zintel
