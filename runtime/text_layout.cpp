// Text layout shared by every text service: UTF-8 decoding, widths and label word-wrap.
#include <algorithm>

#include "runtime/text_layout.h"

namespace runtime {

std::u32string utf8_to_u32(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t cp = 0;
    if (b0 < 0x80) {
      cp = b0;
    } else if ((b0 & 0xe0) == 0xc0) {
      cp = b0 & 0x1f;
      extra = 1;
    } else if ((b0 & 0xf0) == 0xe0) {
      cp = b0 & 0x0f;
      extra = 2;
    } else if ((b0 & 0xf8) == 0xf0) {
      cp = b0 & 0x07;
      extra = 3;
    } else {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    if (i + static_cast<std::size_t>(extra) >= text.size()) {
      out.push_back(U'\uFFFD');  // truncated sequence at the end
      break;
    }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      const auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((b & 0xc0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (b & 0x3f);
    }
    if (!ok) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

int text_width(TextService& text, const FontSpec& font, std::u32string_view line) {
  int w = 0;
  for (char32_t c : line) w += text.glyph(font, c).advance;
  return w;
}

TextLines wrap_text(TextService& text, const FontSpec& font, std::u32string_view caption,
                    int width) {
  TextLines lines;
  std::u32string current;  // text placed on the line so far, trailing blanks included
  int current_width = 0;
  bool current_has_word = false;
  const int space = std::max(1, text.glyph(font, U' ').advance);

  auto end_line = [&] {
    // Blanks at the end of a line are not drawn; keep the line as the reader sees it.
    while (!current.empty() && current.back() == U' ') current.pop_back();
    lines.push_back(current);
    current.clear();
    current_width = 0;
    current_has_word = false;
  };

  std::size_t i = 0;
  while (i < caption.size()) {
    const char32_t c = caption[i];
    if (c == U'\r' || c == U'\n') {
      end_line();
      i += (c == U'\r' && i + 1 < caption.size() && caption[i + 1] == U'\n') ? 2 : 1;
      continue;
    }
    if (c == U' ') {
      std::size_t run = 0;
      while (i + run < caption.size() && caption[i + run] == U' ') ++run;
      const int run_width = static_cast<int>(run) * space;
      if (current_width + run_width <= width) {
        current.append(run, U' ');
        current_width += run_width;
      } else {
        // The run crosses the edge: the line ends where it does; whole lines of blanks left in
        // the run become empty lines.
        const int left_over = run_width - std::max(0, width - current_width);
        end_line();
        if (width > 0) {
          for (int k = 0; k < left_over / width; ++k) lines.emplace_back();
        }
      }
      i += run;
      continue;
    }
    std::size_t len = 0;
    while (i + len < caption.size() && caption[i + len] != U' ' && caption[i + len] != U'\n' &&
           caption[i + len] != U'\r') {
      ++len;
    }
    const std::u32string_view word = caption.substr(i, len);
    const int word_width = text_width(text, font, word);
    if (current_has_word && current_width + word_width > width) end_line();
    current.append(word);
    current_width += word_width;
    current_has_word = true;
    i += len;
  }
  if (!current.empty() || current_has_word) end_line();
  return lines;
}

}  // namespace runtime
