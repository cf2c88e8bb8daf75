// The settings reader: for any bytes it gives the record that a reference
// reader gives, which builds the whole element tree (as the launcher once
// did) and picks the values from it; for a well-formed file the result does
// not depend on how the file is cut into pieces; and every record written
// reads back unchanged.
#include <expat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "read_number.h"
#include "settings.h"

namespace {

struct Element {
  std::string name;
  std::string text;
  std::vector<std::unique_ptr<Element>> children;
};

struct Tree {
  XML_Parser parser = nullptr;
  std::unique_ptr<Element> root;
  std::vector<Element*> open;
  int cdata = 0;
};

void XMLCALL Start(void* d, const XML_Char* name, const XML_Char**) {
  Tree* t = static_cast<Tree*>(d);
  // The reader's depth bound ends the reading like an XML error.
  if (t->open.size() + 1 > norbeck::kSettingsMaxDepth) {
    XML_StopParser(t->parser, XML_FALSE);
    return;
  }
  auto e = std::make_unique<Element>();
  e->name = name;
  Element* raw = e.get();
  if (t->open.empty()) t->root = std::move(e);
  else t->open.back()->children.push_back(std::move(e));
  t->open.push_back(raw);
}

void XMLCALL End(void* d, const XML_Char*) {
  Tree* t = static_cast<Tree*>(d);
  if (!t->open.empty()) t->open.pop_back();
}

void XMLCALL Text(void* d, const XML_Char* s, int len) {
  Tree* t = static_cast<Tree*>(d);
  if (t->cdata == 0 && !t->open.empty()) t->open.back()->text.append(s, len);
}

void XMLCALL CdataStart(void* d) { ++static_cast<Tree*>(d)->cdata; }
void XMLCALL CdataEnd(void* d) { --static_cast<Tree*>(d)->cdata; }

const Element* First(const Element& parent, const char* name) {
  for (const auto& c : parent.children)
    if (c->name == name) return c.get();
  return nullptr;
}

int64_t Value(const Element& update, const char* name) {
  const Element* leaf = First(update, name);
  if (!leaf) return 0;
  std::wstring wide;
  size_t i = leaf->text.find_first_not_of("\r\n \t");
  for (; i < leaf->text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(leaf->text[i]);
    wide += c < 0x80 ? static_cast<wchar_t>(c) : L'?';
  }
  return norbeck::ReadNumber(wide);
}

norbeck::st_settings Reference(const std::string& bytes, bool* wellFormed) {
  Tree tree;
  tree.parser = XML_ParserCreate(nullptr);
  XML_SetUserData(tree.parser, &tree);
  XML_SetElementHandler(tree.parser, Start, End);
  XML_SetCharacterDataHandler(tree.parser, Text);
  XML_SetCdataSectionHandler(tree.parser, CdataStart, CdataEnd);
  *wellFormed = XML_Parse(tree.parser, bytes.data(), static_cast<int>(bytes.size()), 1) ==
                XML_STATUS_OK;
  XML_ParserFree(tree.parser);
  norbeck::st_settings s;
  s.update.activated = 0;
  s.update.period = 0;
  s.update.timestamp = 0;
  if (!tree.root) return s;
  const Element* update = First(*tree.root, "update");
  if (!update) return s;
  s.update.activated = static_cast<uint8_t>(Value(*update, "activated"));
  s.update.period = static_cast<int32_t>(static_cast<uint32_t>(Value(*update, "period")));
  s.update.timestamp = static_cast<int32_t>(static_cast<uint32_t>(Value(*update, "timestamp")));
  return s;
}

bool Same(const norbeck::st_settings& a, const norbeck::st_settings& b) {
  return a.update.activated == b.update.activated && a.update.period == b.update.period &&
         a.update.timestamp == b.update.timestamp;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const size_t piece = 1 + in.Byte() % 64;
  norbeck::st_settings written;
  written.update.activated = in.Byte();
  written.update.period = static_cast<int32_t>(in.U32());
  written.update.timestamp = static_cast<int32_t>(in.U32());
  const std::string bytes = in.Rest();

  norbeck::st_settings whole;
  norbeck::ParseSettings(bytes, whole);
  // The reference reads the whole file; the reader stops after the first
  // "update" element. Nothing after it may matter.
  bool wellFormed = false;
  FUZZ_CHECK(Same(whole, Reference(bytes, &wellFormed)));

  norbeck::SettingsReader reader;
  size_t at = 0;
  for (;;) {
    const size_t n = std::min(piece, bytes.size() - at);
    const bool more = reader.Feed(bytes.data() + at, n, n == 0);
    at += n;
    if (!more) break;
  }
  // With an XML error, the text just before it counts only as far as expat
  // handed it on, which depends on where the pieces end.
  if (wellFormed) FUZZ_CHECK(Same(reader.Record(), whole));

  norbeck::st_settings back;
  norbeck::ParseSettings(norbeck::FormatSettings(written), back);
  FUZZ_CHECK(Same(back, written));
  // A written file followed by anything still reads as written.
  norbeck::ParseSettings(norbeck::FormatSettings(written) + bytes, back);
  FUZZ_CHECK(Same(back, written));
  return 0;
}
