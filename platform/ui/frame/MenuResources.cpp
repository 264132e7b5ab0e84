#include "platform/ui/frame/MenuResources.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "platform/ui/frame/FrameLog.h"

namespace plat {

namespace {

struct MenuNode {
  bool separator = false;
  bool popup = false;
  UINT id = 0;
  UINT flags = 0;
  std::string text;
  std::vector<MenuNode> children;
};

struct MenuResource {
  UINT id = 0;
  std::string name;
  std::vector<MenuNode> items;
};

struct Store {
  std::vector<MenuResource> menus;
  std::map<UINT, std::unique_ptr<AcceleratorTable>> accelerators;
  std::map<UINT, std::string> titles;
};

Store& store() {
  static Store s;
  return s;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// "\t" and "\n" written as two characters become a tab and a line feed.
std::string unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 't' || s[i + 1] == 'n')) {
      out += s[i + 1] == 't' ? '\t' : '\n';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The first word and the rest of the line.
std::pair<std::string, std::string> split(const std::string& line) {
  auto sp = line.find_first_of(" \t");
  if (sp == std::string::npos) return {line, {}};
  return {line.substr(0, sp), trim(line.substr(sp))};
}

std::optional<UINT> number(const std::string& s) {
  if (s.empty()) return std::nullopt;
  try {
    std::size_t used = 0;
    unsigned long v = std::stoul(s, &used, 0);
    if (used != s.size() || v > 0xFFFFFFFFul) return std::nullopt;
    return static_cast<UINT>(v);
  } catch (...) {
    return std::nullopt;
  }
}

void buildInto(HMENU menu, const std::vector<MenuNode>& nodes) {
  for (const MenuNode& n : nodes) {
    if (n.separator) {
      AppendMenu(menu, MF_SEPARATOR, 0, "");
    } else if (n.popup) {
      HMENU sub = CreatePopupMenu();
      buildInto(sub, n.children);
      AppendMenu(menu, MF_POPUP | MF_STRING | n.flags, reinterpret_cast<UINT_PTR>(sub), n.text);
    } else {
      AppendMenu(menu, MF_STRING | n.flags, n.id, n.text);
    }
  }
}

HMENU build(const MenuResource* r) {
  HMENU menu = CreateMenu();
  if (r) buildInto(menu, r->items);
  return menu;
}

}  // namespace

std::optional<Accelerator> parseAccelerator(const std::string& keys) {
  Accelerator a;
  std::stringstream ss(keys);
  std::string part;
  std::vector<std::string> parts;
  while (std::getline(ss, part, '+')) parts.push_back(trim(part));
  // "Ctrl++" names the plus key.
  if (!keys.empty() && keys.back() == '+' && (parts.empty() || parts.back().empty())) {
    if (!parts.empty()) parts.pop_back();
    parts.push_back("Plus");
  }
  if (parts.empty()) return std::nullopt;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string m = lower(parts[i]);
    if (m == "ctrl" || m == "strg")
      a.fVirt |= FCONTROL;
    else if (m == "shift" || m == "umschalt")
      a.fVirt |= FSHIFT;
    else if (m == "alt")
      a.fVirt |= FALT;
    else
      return std::nullopt;
  }
  std::string k = lower(parts.back());
  static const std::map<std::string, unsigned> named = {
      {"del", VK_DELETE},  {"delete", VK_DELETE}, {"ins", VK_INSERT},   {"insert", VK_INSERT},
      {"home", VK_HOME},   {"end", VK_END},       {"pgup", VK_PRIOR},   {"pgdn", VK_NEXT},
      {"left", VK_LEFT},   {"right", VK_RIGHT},   {"up", VK_UP},        {"down", VK_DOWN},
      {"tab", VK_TAB},     {"return", VK_RETURN}, {"enter", VK_RETURN}, {"esc", VK_ESCAPE},
      {"space", VK_SPACE}, {"back", VK_BACK},     {"plus", VK_ADD},     {"minus", VK_SUBTRACT}};
  if (k.size() == 1 && std::isalnum(static_cast<unsigned char>(k[0]))) {
    a.key = static_cast<unsigned>(std::toupper(static_cast<unsigned char>(k[0])));
  } else if (k.size() >= 2 && k[0] == 'f' && number(k.substr(1))) {
    UINT n = *number(k.substr(1));
    if (n < 1 || n > 12) return std::nullopt;
    a.key = VK_F1 + n - 1;
  } else if (auto it = named.find(k); it != named.end()) {
    a.key = it->second;
  } else {
    return std::nullopt;
  }
  return a;
}

int loadMenuResourceText(const std::string& text, const std::string& sourceName) {
  Store& s = store();
  std::stringstream in(text);
  std::string raw;
  int lineNo = 0, count = 0;
  enum class Block { None, Menu, Accel } block = Block::None;
  MenuResource current;
  std::vector<std::vector<MenuNode>*> stack;
  AcceleratorTable* accel = nullptr;
  auto bad = [&](const std::string& why) {
    frameLog(LogLevel::Warning, sourceName + ":" + std::to_string(lineNo) + ": " + why);
  };
  while (std::getline(in, raw)) {
    ++lineNo;
    std::string line = trim(raw);
    if (line.empty() || line[0] == '#') continue;
    auto [word, rest] = split(line);
    std::string w = lower(word);
    if (block == Block::None) {
      if (w == "menu") {
        auto [idText, name] = split(rest);
        auto id = number(idText);
        if (!id) {
          bad("menu without a number");
          continue;
        }
        current = MenuResource{*id, name, {}};
        stack = {&current.items};
        block = Block::Menu;
      } else if (w == "accelerators") {
        auto id = number(rest);
        if (!id) {
          bad("accelerators without a number");
          continue;
        }
        auto& slot = s.accelerators[*id];
        slot = std::make_unique<AcceleratorTable>();
        accel = slot.get();
        block = Block::Accel;
      } else if (w == "title") {
        auto [idText, title] = split(rest);
        auto id = number(idText);
        if (!id) {
          bad("title without a number");
          continue;
        }
        s.titles[*id] = unescape(title);
        ++count;
      } else {
        bad("unknown resource \"" + word + "\"");
      }
      continue;
    }
    if (block == Block::Accel) {
      if (w == "end") {
        block = Block::None;
        ++count;
        continue;
      }
      auto id = number(word);
      auto a = parseAccelerator(rest);
      if (!id || !a) {
        bad("bad accelerator \"" + line + "\"");
        continue;
      }
      a->cmd = *id;
      accel->entries.push_back(*a);
      continue;
    }
    // Inside a menu.
    if (w == "end") {
      stack.pop_back();
      if (stack.empty()) {
        // A later resource with the same id or name replaces the earlier.
        auto& menus = s.menus;
        menus.erase(
            std::remove_if(menus.begin(), menus.end(),
                           [&](const MenuResource& m) {
                             return m.id == current.id ||
                                    (!current.name.empty() && lower(m.name) == lower(current.name));
                           }),
            menus.end());
        menus.push_back(std::move(current));
        block = Block::None;
        ++count;
      }
      continue;
    }
    MenuNode node;
    if (w == "separator") {
      node.separator = true;
      stack.back()->push_back(std::move(node));
    } else if (w == "popup") {
      node.popup = true;
      node.text = unescape(rest);
      stack.back()->push_back(std::move(node));
      stack.push_back(&stack.back()->back().children);
    } else if (w == "item") {
      auto [idText, tail] = split(rest);
      auto id = number(idText);
      if (!id) {
        bad("item without a command id");
        continue;
      }
      node.id = *id;
      // Flags between the id and the text.
      for (;;) {
        auto [f, more] = split(tail);
        std::string lf = lower(f);
        if (lf == "grayed")
          node.flags |= MF_GRAYED;
        else if (lf == "checked")
          node.flags |= MF_CHECKED;
        else if (lf == "break")
          node.flags |= MF_MENUBREAK;
        else if (lf == "barbreak")
          node.flags |= MF_MENUBARBREAK;
        else
          break;
        tail = more;
      }
      node.text = unescape(tail);
      stack.back()->push_back(std::move(node));
    } else {
      bad("unknown menu line \"" + word + "\"");
    }
  }
  if (block != Block::None) {
    frameLog(LogLevel::Warning,
             sourceName + ": a resource is not closed with \"end\"; it is dropped");
    if (block == Block::Accel)
      for (auto it = s.accelerators.begin(); it != s.accelerators.end(); ++it)
        if (it->second.get() == accel) {
          s.accelerators.erase(it);
          break;
        }
  }
  return count;
}

int loadMenuResources(const std::filesystem::path& folder) {
  std::error_code ec;
  int count = 0;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.is_regular_file() && lower(entry.path().extension().string()) == ".menu")
      files.push_back(entry.path());
  if (ec) {
    frameLog(LogLevel::Warning, "menu resources: cannot read " + folder.string());
    return 0;
  }
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    count += loadMenuResourceText(ss.str(), f.string());
  }
  return count;
}

void clearMenuResources() {
  store().menus.clear();
  store().accelerators.clear();
  store().titles.clear();
}

HMENU loadMenuResource(UINT id) {
  for (const MenuResource& r : store().menus)
    if (r.id == id) return build(&r);
  frameLog(LogLevel::Warning, "no menu resource " + std::to_string(id) + "; the menu stays empty");
  return build(nullptr);
}

HMENU loadMenuResource(const std::string& name) {
  for (const MenuResource& r : store().menus)
    if (!r.name.empty() && lower(r.name) == lower(name)) return build(&r);
  frameLog(LogLevel::Warning, "no menu resource \"" + name + "\"; the menu stays empty");
  return build(nullptr);
}

bool hasMenuResource(UINT id) {
  for (const MenuResource& r : store().menus)
    if (r.id == id) return true;
  return false;
}

std::string resourceTitle(UINT id) {
  auto it = store().titles.find(id);
  return it == store().titles.end() ? std::string() : it->second;
}

bool hasAcceleratorResource(UINT id) { return store().accelerators.count(id) != 0; }

HACCEL loadAccelerators(UINT id) {
  auto it = store().accelerators.find(id);
  if (it == store().accelerators.end()) {
    frameLog(LogLevel::Warning, "no accelerator resource " + std::to_string(id));
    return nullptr;
  }
  return it->second.get();
}

bool TranslateAccelerator(HWND hwnd, HACCEL table, const MSG* msg) {
  if (!table || !msg || !IsWindow(hwnd)) return false;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return false;
  unsigned char mods = 0;
  if (GetKeyState(VK_CONTROL) < 0) mods |= FCONTROL;
  if (GetKeyState(VK_SHIFT) < 0) mods |= FSHIFT;
  if (GetKeyState(VK_MENU) < 0 || (msg->lParam & kKeyContextBit)) mods |= FALT;
  for (const Accelerator& a : table->entries) {
    if (a.key != static_cast<unsigned>(msg->wParam)) continue;
    if ((a.fVirt & (FCONTROL | FSHIFT | FALT)) != mods) continue;
    SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<int>(a.cmd), 1), 0);
    return true;
  }
  return false;
}

}  // namespace plat
