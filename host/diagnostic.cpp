/*
 * Turns one diagnostic and its source text into a terminal layout or a JSON object. Both renderers
 * are pure functions of their arguments and find source lines by byte offset, while columns count
 * characters, so UTF-8 continuation bytes are skipped wherever columns are measured. The human
 * layout also converts characters to shown width, where a tab takes four cells. The JSON form
 * embeds the complete human layout as its last field, so a change to that layout changes both
 * outputs.
 */
#include "host/diagnostic.h"

#include <cstdio>

namespace zintel::host {
namespace {

const char* level_name(Level level) { return level == Level::Error ? "error" : "warning"; }

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The line of `text` that holds `offset`, without its line break.
std::string_view line_at(std::string_view text, size_t offset) {
  // An offset past the end is clamped, so it yields the last line. An offset on a line break
  // yields the line which that break ends.
  if (offset > text.size()) offset = text.size();
  size_t start = offset;
  while (start > 0 && text[start - 1] != '\n') --start;
  size_t end = offset;
  while (end < text.size() && text[end] != '\n') ++end;
  if (end > start && text[end - 1] == '\r') --end;
  // The result is a view into `text`, not a copy: lines_from and render_json subtract
  // `text.data()` from its pointer to get the line's offset back.
  return text.substr(start, end - start);
}

// `line` as rustc shows it (a tab as four spaces), and how wide the first
// `chars` characters of it are shown.
std::string shown(std::string_view line) {
  std::string out;
  for (char c : line) {
    if (c == '\t') {
      out += "    ";
    } else {
      out += c;
    }
  }
  return out;
}

// Stops at the end of the line if it has fewer than `chars` characters. For a tab followed by
// `ab`, two characters are 4 + 1 = 5 cells wide.
size_t shown_width(std::string_view line, size_t chars) {
  size_t width = 0;
  for (size_t i = 0; i < line.size() && chars > 0; ++i) {
    if (is_continuation(line[i])) continue;
    width += line[i] == '\t' ? 4 : 1;
    --chars;
  }
  return width;
}

// The characters of `line` from column `from` (1-based) to its end, less
// trailing blanks.
size_t chars_to_end(std::string_view line, uint32_t from) {
  size_t end = line.size();
  while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
  size_t chars = 0;
  for (size_t i = 0; i < end; ++i) {
    if (!is_continuation(line[i])) ++chars;
  }
  // Yields at least 1, even for a blank line or a `from` past the text. With five characters,
  // `from` 3 gives 5 - 3 + 1 = 3.
  return chars >= from ? chars - from + 1 : 1;
}

void json_string(std::string& out, std::string_view s) {
  out += '"';
  for (char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        // The cast matters where `char` is signed: bytes of a multi-byte character would be
        // negative there and be escaped as control characters. As it is, they are copied
        // unchanged.
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
          out += escape;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// The lines of `text` from the one holding `offset` on: each without its
// line break.
std::vector<std::string_view> lines_from(std::string_view text, size_t offset, size_t count) {
  std::vector<std::string_view> out;
  for (size_t i = 0; i < count; ++i) {
    const std::string_view line = line_at(text, offset);
    out.push_back(line);
    // line_at drops a `\r` before the line break, so the loop below steps over it to reach the
    // `\n`.
    offset = static_cast<size_t>(line.data() - text.data()) + line.size();
    while (offset < text.size() && text[offset] != '\n') ++offset;
    if (offset >= text.size()) break;
    ++offset;
  }
  return out;
}

// Whether only blanks come before column `column` of `line`.
bool starts_line(std::string_view line, uint32_t column) {
  size_t chars = 0;
  for (size_t i = 0; i < line.size() && chars + 1 < column; ++i) {
    if (is_continuation(line[i])) continue;
    if (line[i] != ' ' && line[i] != '\t') return false;
    ++chars;
  }
  return true;
}

// The source lines of a span over several lines, marked as rustc marks
// them: a `/` (or a run of `_` up to the start) and a `|` down the margin,
// and a run of `_` to the last character. Long spans keep their first and
// last lines, with `...` between.
void render_lines(std::string& out, const Diagnostic& d, std::string_view text,
                  const std::string& pad, size_t number_width) {
  const SourceRange& r = d.range;
  const std::vector<std::string_view> lines =
      lines_from(text, r.start.offset, r.end.line - r.start.line + 1);
  // `number_width` is the width of the end line's number, the largest in the span, so the
  // subtraction can't wrap as long as the range is in order.
  auto numbered = [&](uint32_t line) {
    std::string number = std::to_string(line);
    return number + std::string(number_width - number.size(), ' ');
  };
  const bool slash = starts_line(lines[0], r.start.column);
  const size_t before = shown_width(lines[0], r.start.column - 1);
  if (slash) {
    out += numbered(r.start.line) + " | / " + shown(lines[0]) + "\n";
  } else {
    out += numbered(r.start.line) + " |   " + shown(lines[0]) + "\n";
    // The source text starts one cell further right than this run does, hence `before + 1`: with
    // four cells before the span, five underscores put the caret under the fifth cell.
    out += pad + " |  " + std::string(before + 1, '_') + "^\n";
  }
  const size_t count = lines.size();
  for (size_t i = 1; i < count; ++i) {
    // Keeps the first four and the last three lines. With nine lines, indexes 0 to 3 are printed,
    // `i` jumps from 4 to 6, and 6 to 8 follow. The jump lands past 4, so it happens once.
    if (count > 8 && i == 4) {
      out += "...\n";
      i = count - 3;
    }
    out += numbered(r.start.line + static_cast<uint32_t>(i)) + " | | " + shown(lines[i]) + "\n";
  }
  // The end column is exclusive, so this is the width through the last character, and the caret
  // lands under that character's last cell.
  const size_t end = shown_width(lines.back(), r.end.column - 1);
  out += pad + " | |" + std::string(end == 0 ? 1 : end, '_') + "^\n";
}

}  // namespace

std::string render_human(const Diagnostic& d, std::string_view text) {
  std::string out = level_name(d.level);
  if (!d.code.empty()) out += "[" + d.code + "]";
  out += ": " + d.message + "\n";
  std::string pad;
  if (d.has_range) {
    const std::string number = std::to_string(d.range.start.line);
    const size_t width = std::to_string(d.range.end.line).size();
    pad.assign(width, ' ');
    out += pad + "--> " + d.file + ":" + number + ":" + std::to_string(d.range.start.column) + "\n";
    out += pad + " |\n";
    if (d.range.end.line != d.range.start.line) {
      render_lines(out, d, text, pad, width);
    } else {
      const std::string_view line = line_at(text, d.range.start.offset);
      const uint32_t from = d.range.start.column;
      // An empty range still gets one caret.
      const size_t carets = d.range.end.column > from ? d.range.end.column - from : 1;
      const size_t before = shown_width(line, from - 1);
      // Measured as a difference of two widths, so that a tab inside the span gets four carets. It
      // is 0 when the span starts past the line's last character, and one caret is then drawn.
      const size_t shown_carets = shown_width(line, from - 1 + carets) - before;
      out += number + " | " + shown(line) + "\n";
      out += pad + " | " + std::string(before, ' ') +
             std::string(shown_carets == 0 ? 1 : shown_carets, '^') + "\n";
    }
  }
  if (!d.notes.empty() && d.has_range) out += pad + " |\n";
  for (const Note& note : d.notes) {
    // Without a range `pad` is empty, and the notes start at the left margin.
    out += pad + (d.has_range ? " = " : "= ") + note.kind + ": " + note.message + "\n";
  }
  return out + "\n";
}

std::string render_json(const Diagnostic& d, std::string_view text) {
  std::string out = "{\"$message_type\":\"diagnostic\",\"message\":";
  json_string(out, d.message);
  out += ",\"code\":";
  if (d.code.empty()) {
    out += "null";
  } else {
    out += "{\"code\":";
    json_string(out, d.code);
    out += ",\"explanation\":null}";
  }
  out += ",\"level\":";
  json_string(out, level_name(d.level));
  out += ",\"spans\":[";
  if (d.has_range) {
    const SourceRange& r = d.range;
    out += "{\"file_name\":";
    json_string(out, d.file);
    out += ",\"byte_start\":" + std::to_string(r.start.offset) +
           ",\"byte_end\":" + std::to_string(r.end.offset) +
           ",\"line_start\":" + std::to_string(r.start.line) +
           ",\"line_end\":" + std::to_string(r.end.line) +
           ",\"column_start\":" + std::to_string(r.start.column) +
           ",\"column_end\":" + std::to_string(r.end.column) + ",\"is_primary\":true,\"text\":[";
    // Every line of the span, highlighted from where it starts on the
    // first to where it ends on the last.
    size_t offset = r.start.offset;
    for (uint32_t line = r.start.line; line <= r.end.line; ++line) {
      const std::string_view source = line_at(text, offset);
      // The exclusive end column of a line that the span runs past, not counting trailing blanks:
      // 3 for `ab` followed by two spaces.
      const size_t chars = chars_to_end(source, 1) + 1;
      const uint32_t from = line == r.start.line ? r.start.column : 1;
      const size_t to = line == r.end.line ? r.end.column : chars;
      if (line != r.start.line) out += ',';
      out += "{\"text\":";
      json_string(out, source);
      out += ",\"highlight_start\":" + std::to_string(from) +
             ",\"highlight_end\":" + std::to_string(to) + "}";
      const size_t start = static_cast<size_t>(source.data() - text.data());
      offset = start + source.size();
      while (offset < text.size() && text[offset] != '\n') ++offset;
      ++offset;
      // Reached when the line just written had no line break after it. If the text ends in a line
      // break, `offset` equals its size, and an empty last line can still be written.
      if (offset > text.size()) break;
    }
    out +=
        "],\"label\":null,\"suggested_replacement\":null,\"suggestion_applicability\":null,"
        "\"expansion\":null}";
  }
  out += "],\"children\":[";
  for (size_t i = 0; i < d.notes.size(); ++i) {
    if (i != 0) out += ',';
    out += "{\"message\":";
    json_string(out, d.notes[i].message);
    out += ",\"code\":null,\"level\":";
    json_string(out, d.notes[i].kind);
    out += ",\"spans\":[],\"children\":[],\"rendered\":null}";
  }
  out += "],\"rendered\":";
  // json_string escapes the layout's line breaks, which keeps the whole object on one line.
  json_string(out, render_human(d, text));
  return out + "}\n";
}

}  // namespace zintel::host
