// The key-help caption of Label1. It holds no line breaks: the runs of blanks after the items
// push each item to its own line in the 224-px label, and the longest runs separate the groups.
#include <string>
#include <utility>

#include "compact/ostiv.h"

namespace compact {

std::string key_help_caption() {
  // Each item with the number of blanks that follow it.
  static const std::pair<const char*, int> items[] = {
      {"* 키 설명", 26},           {"-left = move left", 16},
      {"-right = move right", 13}, {"-up = move up", 17},
      {"-down = move down", 44},   {"-F5 = line RED", 19},
      {"-F6 = line GREEN", 14},    {"-F7 = line BLUE", 16},
      {"-F8 = line WHITE", 50},    {"-Q = 255,0,0", 21},
      {"-W = 0,255,0", 21},        {"-E = 0,0,255", 22},
      {"-R = 255,255,0", 16},      {"-T = 255,0,255", 15},
      {"-Y = 0,255,255", 15},      {"-U = 255,255,255", 13},
      {"-I = 0,0,0", 61},          {"-S = RED ++", 21},
      {"-X = RED --", 18},         {"-D = GREEN++", 17},
      {"-C = GREEN--", 16},        {"-F = BLUE++", 21},
      {"-V = BLUE--", 56},         {"-A = auto RGB", 16},
      {"-Z = set position", 15},   {"-Shift = dsp ostiv value", 41},
      {"-1~9 = value", 15},        {"-ESC = exit program", 0},
  };
  std::string caption;
  for (const auto& [text, blanks] : items) {
    caption += text;
    caption.append(static_cast<std::size_t>(blanks), ' ');
  }
  return caption;
}

}  // namespace compact
