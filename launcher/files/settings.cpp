#include "settings.h"

#include <expat.h>

#include <memory>
#include <vector>

#include "read_number.h"

namespace norbeck {

std::string FormatSettings(const st_settings& settings) {
  const st_settings_update& u = settings.update;
  return "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<st_settings><update><activated>" +
         std::to_string(static_cast<unsigned>(u.activated)) + "</activated><period>" +
         std::to_string(u.period) + "</period><timestamp>" + std::to_string(u.timestamp) +
         "</timestamp></update></st_settings>";
}

namespace {

struct Element {
  std::string name;
  std::string text;  // direct character data only
  std::vector<std::unique_ptr<Element>> children;
};

struct Tree {
  std::unique_ptr<Element> root;
  std::vector<Element*> open;
  int cdataDepth = 0;
};

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char**) {
  Tree* tree = static_cast<Tree*>(data);
  auto element = std::make_unique<Element>();
  element->name = name;
  Element* raw = element.get();
  if (tree->open.empty()) {
    if (tree->root) return;  // expat refuses a second root before this
    tree->root = std::move(element);
  } else {
    tree->open.back()->children.push_back(std::move(element));
  }
  tree->open.push_back(raw);
}

void XMLCALL OnEnd(void* data, const XML_Char*) {
  Tree* tree = static_cast<Tree*>(data);
  if (!tree->open.empty()) tree->open.pop_back();
}

void XMLCALL OnText(void* data, const XML_Char* s, int len) {
  Tree* tree = static_cast<Tree*>(data);
  // Text of CDATA sections does not count as the element's text.
  if (tree->cdataDepth > 0 || tree->open.empty()) return;
  tree->open.back()->text.append(s, static_cast<size_t>(len));
}

void XMLCALL OnCdataStart(void* data) { ++static_cast<Tree*>(data)->cdataDepth; }
void XMLCALL OnCdataEnd(void* data) { --static_cast<Tree*>(data)->cdataDepth; }

const Element* FirstChild(const Element& parent, const char* name) {
  for (const auto& child : parent.children)
    if (child->name == name) return child.get();
  return nullptr;
}

int64_t LeafValue(const Element& parent, const char* name) {
  const Element* leaf = FirstChild(parent, name);
  if (!leaf) return 0;
  const std::string& t = leaf->text;
  size_t i = 0;
  while (i < t.size() && (t[i] == '\r' || t[i] == '\n' || t[i] == ' ' || t[i] == '\t')) ++i;
  // Only ASCII can belong to a number; anything else just has to stop it.
  std::wstring wide;
  for (; i < t.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(t[i]);
    wide.push_back(c < 0x80 ? static_cast<wchar_t>(c) : L'\xFFFD');
  }
  return ReadNumber(wide);
}

}  // namespace

void ParseSettings(const std::string& bytes, st_settings& settings) {
  Tree tree;
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (parser) {
    XML_SetUserData(parser, &tree);
    XML_SetElementHandler(parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser, OnText);
    XML_SetCdataSectionHandler(parser, OnCdataStart, OnCdataEnd);
    // An error stops the parse; what was built before it is kept.
    XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1);
    XML_ParserFree(parser);
  }

  settings = st_settings();
  settings.update.activated = 0;
  settings.update.period = 0;
  settings.update.timestamp = 0;
  if (!tree.root) return;
  const Element* update = FirstChild(*tree.root, "update");
  if (!update) return;
  settings.update.activated = static_cast<uint8_t>(LeafValue(*update, "activated"));
  settings.update.period =
      static_cast<int32_t>(static_cast<uint32_t>(LeafValue(*update, "period")));
  settings.update.timestamp =
      static_cast<int32_t>(static_cast<uint32_t>(LeafValue(*update, "timestamp")));
}

std::wstring SettingsPath(const LauncherPaths& paths) {
  return paths.launcherFolder + paths.launcherBaseName + L".xml";
}

}  // namespace norbeck
