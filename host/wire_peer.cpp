#include "host/wire_peer.h"

#include "boundary/codec.h"

namespace zintel::wire {

std::vector<uint8_t> encode_input(const TokenStream& stream, uint8_t flags) {
  Writer w;
  w.byte(flags);
  w.varint(stream.size());
  for_each_preorder(stream, [&w](const TokenTree& tree) {
    if (const Ident* ident = tree.ident()) {
      w.byte(ident->raw ? kRawIdent : kIdent);
      w.text(ident->text);
    } else if (const Punct* punct = tree.punct()) {
      w.byte(punct->spacing == Spacing::Joint ? kPunctJoint : kPunctAlone);
      w.byte(static_cast<uint8_t>(punct->ch));
    } else if (const Literal* literal = tree.literal()) {
      w.byte(kLiteral);
      w.text(literal->text);
    } else if (const Group* group = tree.group()) {
      w.byte(kGroup);
      w.byte(static_cast<uint8_t>(group->delimiter));
      w.varint(group->stream.size());
    }
    return true;
  });
  return w.take();
}

TokenStream decode_output(const uint8_t* data, size_t size,
                          const std::vector<const TokenTree*>& input) {
  Reader r(data, size, "output");
  StreamDecoder decoder(r);
  const uint64_t n = input.size();
  auto read_span = [&]() {
    const uint64_t raw = r.varint();
    if (raw == 0) return Span::call_site();
    if (raw == 1) return Span::mixed_site();
    if (raw - 2 < n) return Span::input(static_cast<uint32_t>(raw - 2));
    if (raw - 2 - n < n)
      return Span::mixed_site_at(Span::input(static_cast<uint32_t>(raw - 2 - n)));
    r.fail("span out of range");
  };
  auto read_tree = [&]() -> TokenTree {
    uint8_t tag = r.byte();
    switch (tag) {
      case kReference: {
        uint32_t index = r.varint();
        if (index >= input.size()) r.fail("reference out of range");
        return *input[index];
      }
      case kIdent:
      case kRawIdent: {
        Span span = read_span();
        return Ident(r.nonempty_text(), span, tag == kRawIdent);
      }
      case kPunctAlone:
      case kPunctJoint: {
        Span span = read_span();
        return Punct(r.punct(), tag == kPunctJoint ? Spacing::Joint : Spacing::Alone, span);
      }
      case kLiteral: {
        Span span = read_span();
        return Literal(r.nonempty_text(), span);
      }
      case kString: {
        Span span = read_span();
        std::string text = r.text();
        for (char c : text) {
          if (!is_plain_string_byte(static_cast<uint8_t>(c))) r.fail("string needs escapes");
        }
        return Literal('"' + text + '"', span);
      }
      case kGroup: {
        Delimiter delimiter = r.delimiter();
        Span span = read_span();
        decoder.group_children(r.varint());
        return Group(delimiter, {}, span);
      }
      default:
        r.bad_tag(tag);
    }
  };
  return decoder.run([&](TokenStream& into) { into.push_back(read_tree()); });
}

}  // namespace zintel::wire
