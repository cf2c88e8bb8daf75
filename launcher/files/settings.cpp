#include "settings.h"

#include <expat.h>

#include <chrono>
#include <cstdint>
#include <cstring>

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

const char* const kLeafNames[3] = {"activated", "period", "timestamp"};

// The reader keeps a depth counter, a few flags and the texts of at most three
// leaves; nothing grows with the nesting of the file, and the parse stops as
// soon as the first "update" element has ended.
struct ReaderState {
  XML_Parser parser = nullptr;
  size_t depth = 0;
  size_t bytesFed = 0;
  int cdataDepth = 0;
  bool sawRoot = false;
  bool sawUpdate = false;
  bool inUpdate = false;
  bool finished = false;
  int leaf = -1;  // index into kLeafNames while inside a counted leaf
  bool leafSeen[3] = {false, false, false};
  std::string leafText[3];
};

void Stop(ReaderState* state) {
  state->finished = true;
  XML_StopParser(state->parser, XML_FALSE);
}

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char**) {
  ReaderState* state = static_cast<ReaderState*>(data);
  if (state->finished) return;
  if (++state->depth > kSettingsMaxDepth) {
    Stop(state);
    return;
  }
  if (state->depth == 1) {
    state->sawRoot = true;
  } else if (state->depth == 2) {
    if (!state->sawUpdate && std::strcmp(name, "update") == 0) {
      state->sawUpdate = true;
      state->inUpdate = true;
    }
  } else if (state->depth == 3 && state->inUpdate) {
    for (int k = 0; k < 3; ++k) {
      if (!state->leafSeen[k] && std::strcmp(name, kLeafNames[k]) == 0) {
        state->leafSeen[k] = true;
        state->leaf = k;
      }
    }
  }
}

void XMLCALL OnEnd(void* data, const XML_Char*) {
  ReaderState* state = static_cast<ReaderState*>(data);
  if (state->finished || state->depth == 0) return;
  if (state->depth == 3) state->leaf = -1;
  if (state->depth == 2 && state->inUpdate) {
    // Nothing after the first "update" element can change the record.
    state->inUpdate = false;
    Stop(state);
  }
  --state->depth;
}

void XMLCALL OnText(void* data, const XML_Char* s, int len) {
  ReaderState* state = static_cast<ReaderState*>(data);
  // Only the leaf's own text counts: not CDATA, not the text of its children.
  if (state->finished || state->cdataDepth > 0 || state->leaf < 0 || state->depth != 3) return;
  state->leafText[state->leaf].append(s, static_cast<size_t>(len));
}

void XMLCALL OnCdataStart(void* data) { ++static_cast<ReaderState*>(data)->cdataDepth; }
void XMLCALL OnCdataEnd(void* data) { --static_cast<ReaderState*>(data)->cdataDepth; }

int64_t LeafValue(const std::string& t) {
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

struct SettingsReader::State : ReaderState {};

SettingsReader::SettingsReader() : state_(new State) {
  state_->parser = XML_ParserCreate(nullptr);
  if (!state_->parser) {
    state_->finished = true;
    return;
  }
  // Left to itself, expat asks the system's random source for its hash salt,
  // which on Windows loads the crypto libraries: a sizeable share of every
  // launcher start. The file is small and local and the reader keeps its depth
  // bounded; a salt from the clock and this object's address does the job.
  const uint64_t clock =
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  const uint64_t salt = (clock ^ reinterpret_cast<uintptr_t>(state_.get())) * 0x9E3779B97F4A7C15ull;
  XML_SetHashSalt(state_->parser, static_cast<unsigned long>(salt >> 32) | 1u);
  XML_SetUserData(state_->parser, static_cast<ReaderState*>(state_.get()));
  XML_SetElementHandler(state_->parser, OnStart, OnEnd);
  XML_SetCharacterDataHandler(state_->parser, OnText);
  XML_SetCdataSectionHandler(state_->parser, OnCdataStart, OnCdataEnd);
}

SettingsReader::~SettingsReader() {
  if (state_->parser) XML_ParserFree(state_->parser);
}

bool SettingsReader::Feed(const char* data, size_t size, bool last) {
  if (state_->finished) return false;
  // Past the size limit the file is read as if it ended with an error there.
  if (size > kSettingsMaxBytes - state_->bytesFed) {
    size = kSettingsMaxBytes - state_->bytesFed;
    last = true;
  }
  state_->bytesFed += size;
  // An error stops the parse; what was read before it is kept.
  if (XML_Parse(state_->parser, data, static_cast<int>(size), last) != XML_STATUS_OK || last)
    state_->finished = true;
  return !state_->finished;
}

st_settings SettingsReader::Record() const {
  st_settings settings;
  settings.update.activated = 0;
  settings.update.period = 0;
  settings.update.timestamp = 0;
  if (!state_->sawUpdate) return settings;
  settings.update.activated = static_cast<uint8_t>(LeafValue(state_->leafText[0]));
  settings.update.period =
      static_cast<int32_t>(static_cast<uint32_t>(LeafValue(state_->leafText[1])));
  settings.update.timestamp =
      static_cast<int32_t>(static_cast<uint32_t>(LeafValue(state_->leafText[2])));
  return settings;
}

void ParseSettings(const std::string& bytes, st_settings& settings) {
  SettingsReader reader;
  reader.Feed(bytes.data(), bytes.size(), true);
  settings = reader.Record();
}

std::wstring SettingsPath(const LauncherPaths& paths) {
  return paths.launcherFolder + paths.launcherBaseName + L".xml";
}

}  // namespace norbeck
