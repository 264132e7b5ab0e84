#include "video/Id3v2Tags.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/TextEncoding.h"

const char* const Id3GenreNames[126] = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz",
    "Metal", "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno",
    "Industrial", "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno",
    "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental",
    "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk",
    "Space", "Meditative", "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic", "Darkwave",
    "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy",
    "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American",
    "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal",
    "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock", "Folk",
    "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebob", "Latin", "Revival", "Celtic",
    "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock",
    "Symphonic Rock", "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humour",
    "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus",
    "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad",
    "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo", "A capella",
    "Euro-House", "Dance Hall"};

const char* const kId3v22FrameIds[63] = {
    "BUF", "CNT", "COM", "CRA", "CRM", "ETC", "EQU", "GEO", "IPL", "LNK", "MCI", "MLL", "PIC",
    "POP", "REV", "RVA", "SLT", "STC", "TAL", "TBP", "TCM", "TCO", "TCR", "TDA", "TDY", "TEN",
    "TFT", "TIM", "TKE", "TLA", "TLE", "TMT", "TOA", "TOF", "TOL", "TOR", "TOT", "TP1", "TP2",
    "TP3", "TP4", "TPA", "TPB", "TRC", "TRD", "TRK", "TSI", "TSS", "TT1", "TT2", "TT3", "TXT",
    "TXX", "TYE", "UFI", "ULT", "WAF", "WAR", "WAS", "WCM", "WCP", "WPB", "WXX"};

// The 83 identifiers of version 2.4, then the nine of version 2.3 that 2.4
// dropped.
const char* const kId3v2xFrameIds[92] = {
    "AENC", "APIC", "ASPI", "COMM", "COMR", "ENCR", "EQU2", "ETCO", "GEOB", "GRID", "LINK", "MCDI",
    "MLLT", "OWNE", "PRIV", "PCNT", "POPM", "POSS", "RBUF", "RVA2", "RVRB", "SEEK", "SIGN", "SYLT",
    "SYTC", "TALB", "TBPM", "TCOM", "TCON", "TCOP", "TDEN", "TDLY", "TDOR", "TDRC", "TDRL", "TDTG",
    "TENC", "TEXT", "TFLT", "TIPL", "TIT1", "TIT2", "TIT3", "TKEY", "TLAN", "TLEN", "TMCL", "TMED",
    "TMOO", "TOAL", "TOFN", "TOLY", "TOPE", "TOWN", "TPE1", "TPE2", "TPE3", "TPE4", "TPOS", "TPRO",
    "TPUB", "TRCK", "TRSN", "TRSO", "TSOA", "TSOP", "TSOT", "TSRC", "TSSE", "TSST", "TXXX", "UFID",
    "USER", "USLT", "WCOM", "WCOP", "WOAF", "WOAR", "WOAS", "WORS", "WPAY", "WPUB", "WXXX",
    "EQUA", "IPLS", "RVAD", "TDAT", "TIME", "TORY", "TRDA", "TSIZ", "TYER"};

uint32_t SwapBytes32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
uint16_t ReverseBytes16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
uint32_t SynchsafeDecode(uint32_t v) {
  return (v & 0x7F) | ((v >> 8) & 0x7F) << 7 | ((v >> 16) & 0x7F) << 14 | ((v >> 24) & 0x7F) << 21;
}
uint32_t SynchsafeEncode(uint32_t v) {
  return (v & 0x7F) | ((v >> 7) & 0x7F) << 8 | ((v >> 14) & 0x7F) << 16 | ((v >> 21) & 0x7F) << 24;
}

namespace {

uint32_t be32(const uint8_t* b) {
  return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
         static_cast<uint32_t>(b[2]) << 8 | b[3];
}
void putBe32(uint8_t* b, uint32_t v) {
  b[0] = static_cast<uint8_t>(v >> 24);
  b[1] = static_cast<uint8_t>(v >> 16);
  b[2] = static_cast<uint8_t>(v >> 8);
  b[3] = static_cast<uint8_t>(v);
}

// Code points of a UTF-8 text; a malformed byte stands for itself (as
// Latin-1), so that no input is lost.
std::vector<uint32_t> codePoints(const std::string& s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<uint8_t>(s[i]);
    int extra = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    if (b >= 0xF8) extra = 0;
    uint32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    bool ok = b < 0x80 || extra > 0;
    if (i + static_cast<size_t>(extra) >= s.size() + (extra ? 0 : 1)) ok = false;
    for (int k = 1; ok && k <= extra; ++k) {
      const auto n = static_cast<uint8_t>(s[i + static_cast<size_t>(k)]);
      if ((n & 0xC0) != 0x80) ok = false;
      c = c << 6 | (n & 0x3F);
    }
    if (!ok) {
      out.push_back(b);
      ++i;
    } else {
      out.push_back(c);
      i += static_cast<size_t>(extra) + 1;
    }
  }
  return out;
}

// Length of the text up to its terminator in the given encoding.
size_t terminatedLength(uint8_t encoding, const uint8_t* bytes, size_t count, size_t* skip) {
  const bool wide = encoding == 1 || encoding == 2;
  if (!wide) {
    const void* z = std::memchr(bytes, 0, count);
    if (!z) {
      *skip = count;
      return count;
    }
    const size_t n = static_cast<size_t>(static_cast<const uint8_t*>(z) - bytes);
    *skip = n + 1;
    return n;
  }
  for (size_t i = 0; i + 1 < count; i += 2) {
    if (bytes[i] == 0 && bytes[i + 1] == 0) {
      *skip = i + 2;
      return i;
    }
  }
  *skip = count;
  return count & ~static_cast<size_t>(1);
}

}  // namespace

std::string Id3DecodeText(uint8_t encoding, const uint8_t* bytes, size_t count) {
  size_t skip = 0;
  const size_t n = terminatedLength(encoding, bytes, count, &skip);
  std::string out;
  switch (encoding) {
    case 1:
    case 2: {
      bool little = encoding == 1;  // UTF-16 without a BOM is taken as little-endian
      size_t i = 0;
      if (encoding == 1 && n >= 2) {
        if (bytes[0] == 0xFF && bytes[1] == 0xFE) {
          little = true;
          i = 2;
        } else if (bytes[0] == 0xFE && bytes[1] == 0xFF) {
          little = false;
          i = 2;
        }
      }
      auto unit = [&](size_t k) -> uint32_t {
        return little ? (bytes[k] | bytes[k + 1] << 8) : (bytes[k] << 8 | bytes[k + 1]);
      };
      for (; i + 1 < n; i += 2) {
        uint32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < n) {
          const uint32_t lo = unit(i + 2);
          if (lo >= 0xDC00 && lo < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
            i += 2;
          }
        }
        plat::appendUtf8(out, c);
      }
      break;
    }
    case 3:
      out.assign(reinterpret_cast<const char*>(bytes), n);
      break;
    default:
      for (size_t i = 0; i < n; ++i) plat::appendUtf8(out, bytes[i]);
      break;
  }
  return out;
}

std::vector<uint8_t> Id3EncodeText(const std::string& utf8, bool terminate) {
  const std::vector<uint32_t> cps = codePoints(utf8);
  const bool latin1 = std::all_of(cps.begin(), cps.end(), [](uint32_t c) { return c < 0x100; });
  std::vector<uint8_t> out;
  if (latin1) {
    out.push_back(0);
    for (uint32_t c : cps) out.push_back(static_cast<uint8_t>(c));
    if (terminate) out.push_back(0);
    return out;
  }
  out = {1, 0xFF, 0xFE};
  auto put = [&](uint32_t u) {
    out.push_back(static_cast<uint8_t>(u));
    out.push_back(static_cast<uint8_t>(u >> 8));
  };
  for (uint32_t c : cps) {
    if (c >= 0x10000) {
      c -= 0x10000;
      put(0xD800 + (c >> 10));
      put(0xDC00 + (c & 0x3FF));
    } else {
      put(c);
    }
  }
  if (terminate) put(0);
  return out;
}

// --- Frames -------------------------------------------------------------------------

ID3V2Frame::ID3V2Frame(ID3V2Tag* tag, const char* id) : owner(tag) { setId(id); }
ID3V2Frame::~ID3V2Frame() = default;

void ID3V2Frame::setId(const char* id) {
  std::memset(id_, 0, sizeof id_);
  idNumber_ = 0;
  if (!id) return;
  for (int i = 0; i < 4 && id[i]; ++i) {
    id_[i] = id[i];
    idNumber_ |= static_cast<uint32_t>(static_cast<uint8_t>(id[i])) << (8 * i);
  }
}

bool ID3V2Frame::ReadHeader(FILE* stream, int64_t maxBytes) {
  const int idLength = owner ? owner->GetFrameIdLength() : 0;
  if (idLength != 4) return false;  // version 2 frames are not read
  uint8_t h[10];
  if (std::fread(h, 1, 10, stream) != 10) return false;
  char id[5] = {};
  std::memcpy(id, h, 4);
  if (!owner->IsValidFrameId(id)) return false;
  setId(id);
  uint32_t n = be32(h + 4);
  if (owner->version == 4) n = SynchsafeDecode(n);
  flags = static_cast<uint16_t>(h[8] << 8 | h[9]);
  if (static_cast<int64_t>(n) + 10 > maxBytes) return false;
  data.resize(n);
  return n == 0 || std::fread(data.data(), 1, n, stream) == n;
}

bool ID3V2Frame::WriteHeader(FILE* stream) const {
  uint8_t h[10];
  std::memcpy(h, id_, 4);
  const auto n = static_cast<uint32_t>(data.size());
  putBe32(h + 4, owner && owner->version == 4 ? SynchsafeEncode(n) : n);
  h[8] = static_cast<uint8_t>(flags >> 8);
  h[9] = static_cast<uint8_t>(flags);
  if (std::fwrite(h, 1, 10, stream) != 10) return false;
  return data.empty() || std::fwrite(data.data(), 1, data.size(), stream) == data.size();
}

TextFrame::~TextFrame() = default;

std::string TextFrame::GetText() const {
  if (data.empty()) return {};
  return Id3DecodeText(data[0], data.data() + 1, data.size() - 1);
}

void TextFrame::SetText(const std::string& utf8) { data = Id3EncodeText(utf8, false); }

TimeStampFrame::~TimeStampFrame() = default;

std::string TimeStampFrame::GetYearText() const {
  const std::vector<uint32_t> cps = codePoints(GetText());
  if (cps.size() < 4) return {};
  std::string out;
  for (int i = 0; i < 4; ++i) plat::appendUtf8(out, cps[static_cast<size_t>(i)]);
  return out;
}

CommentFrame::~CommentFrame() = default;

std::string CommentFrame::GetCommentText() const {
  if (data.size() < 5) return {};
  const uint8_t enc = data[0];
  // Skip the language and the short description with its terminator.
  size_t skip = 0;
  terminatedLength(enc, data.data() + 4, data.size() - 4, &skip);
  const size_t at = 4 + skip;
  if (at >= data.size()) return {};
  return Id3DecodeText(enc, data.data() + at, data.size() - at);
}

void CommentFrame::SetCommentText(const std::string& utf8) {
  std::vector<uint8_t> text = Id3EncodeText(utf8, false);
  data.clear();
  data.push_back(text[0]);
  data.insert(data.end(), 3, 0);  // language left unset
  if (text[0] == 0) {
    data.push_back(0);  // empty short description
  } else {
    data.insert(data.end(), {0xFF, 0xFE, 0, 0});
  }
  data.insert(data.end(), text.begin() + 1, text.end());
}

// --- The tag ------------------------------------------------------------------------

ID3V2Tag::ID3V2Tag() = default;
ID3V2Tag::~ID3V2Tag() = default;

void ID3V2Tag::Reset() {
  version = 3;
  revision = 0;
  flags = 0;
  size = 0;
  frames_.clear();
}

bool ID3V2Tag::ReadHeader(FILE* stream) {
  uint8_t h[10];
  if (std::fread(h, 1, 10, stream) != 10 || std::memcmp(h, "ID3", 3) != 0) return false;
  version = h[3];
  revision = h[4];
  flags = h[5];
  size = SynchsafeDecode(be32(h + 6));
  return true;
}

int ID3V2Tag::GetFrameIdLength() const {
  if (version == 2) return 3;
  if (version == 3 || version == 4) return 4;
  return 0;
}

bool ID3V2Tag::IsValidFrameId(const char* id) const {
  const int n = GetFrameIdLength();
  if (!id || n == 0 || std::strlen(id) != static_cast<size_t>(n)) return false;
  if (id[0] == 'X' || id[0] == 'Y' || id[0] == 'Z') return true;
  if (n == 3) {
    for (const char* k : kId3v22FrameIds)
      if (std::memcmp(k, id, 3) == 0) return true;
    return false;
  }
  for (const char* k : kId3v2xFrameIds)
    if (std::memcmp(k, id, 4) == 0) return true;
  return false;
}

ID3V2Frame* ID3V2Tag::FindFrame(const char* id) const {
  if (!id) return nullptr;
  uint32_t key = 0;
  for (int i = 0; i < 4 && id[i]; ++i)
    key |= static_cast<uint32_t>(static_cast<uint8_t>(id[i])) << (8 * i);
  auto it = frames_.find(key);
  return it == frames_.end() ? nullptr : it->second.get();
}

bool ID3V2Tag::AddFrame(ID3V2Frame* frame) {
  std::unique_ptr<ID3V2Frame> owned(frame);
  if (!frame || !IsValidFrameId(frame->Id())) return false;
  frame->owner = this;
  frames_.emplace(frame->IdNumber(), std::move(owned));
  return true;
}

int64_t ID3V2Tag::FramesBytes() const {
  int64_t sum = 0;
  for (const auto& [k, f] : frames_) sum += f->GetTotalSize();
  return sum;
}

std::vector<const ID3V2Frame*> ID3V2Tag::Frames() const {
  std::vector<const ID3V2Frame*> out;
  for (const auto& [k, f] : frames_) out.push_back(f.get());
  return out;
}

int ID3V2Tag::WriteTo(FILE* stream, bool* rewrite, int64_t* padding) {
  const int64_t a = static_cast<int64_t>(size) - FramesBytes();
  if (a > 0) {
    *rewrite = false;
    *padding = a;
  } else {
    *rewrite = true;
    *padding = 512 - a;
    size = static_cast<uint32_t>(FramesBytes() + 512 - a);
  }
  uint8_t h[10] = {'I', 'D', '3', version, revision,
                   static_cast<uint8_t>(flags & ~0x50u)};  // no extended header, no footer
  putBe32(h + 6, SynchsafeEncode(size));
  if (std::fwrite(h, 1, 10, stream) != 10) return 1;
  for (const auto& [k, f] : frames_)
    if (!f->WriteHeader(stream)) return 1;
  return 0;
}

int ID3V2Tag::WriteTo(std::vector<uint8_t>* out, bool* rewrite) {
  char* mem = nullptr;
  size_t memSize = 0;
  FILE* s = open_memstream(&mem, &memSize);
  if (!s) return 1;
  int64_t padding = 0;
  int r = WriteTo(s, rewrite, &padding);
  if (std::fclose(s) != 0) r = 1;
  if (r == 0) {
    out->assign(mem, mem + memSize);
    out->resize(out->size() + static_cast<size_t>(padding), 0);
  }
  std::free(mem);
  return r;
}

// --- The tag of a file ----------------------------------------------------------------

ID3V2Tags::ID3V2Tags(const char* fileName) : fileName_(fileName ? fileName : "") { read(); }
ID3V2Tags::~ID3V2Tags() = default;

int64_t ID3V2Tags::GetTagTotalSize() const {
  return hasTag_ ? tag_.GetTotalSize() + footerBytes_ : 0;
}

void ID3V2Tags::read() {
  tag_.Reset();
  hasTag_ = false;
  footerBytes_ = 0;
  FILE* f = std::fopen(fileName_.c_str(), "rb");
  if (!f) return;
  struct stat st{};
  bool ok = fstat(fileno(f), &st) == 0 && tag_.ReadHeader(f);
  const int64_t fileSize = st.st_size;
  // Only versions 3 and 4 are read; the tag must lie inside the file.
  ok = ok && (tag_.version == 3 || tag_.version == 4) && tag_.GetTotalSize() <= fileSize;
  const int64_t tagEnd = tag_.GetTotalSize();
  int64_t p = 10;
  if (ok && (tag_.flags & 0x40)) {
    uint8_t b[4];
    ok = std::fread(b, 1, 4, f) == 4;
    int64_t skip = 0;
    if (ok && tag_.version == 3) {
      skip = be32(b);
      p += 4 + skip;
    } else if (ok) {
      skip = static_cast<int64_t>(SynchsafeDecode(be32(b))) - 4;
      p += 4 + skip;
    }
    ok = ok && skip >= 0 && p <= tagEnd && fseeko(f, p, SEEK_SET) == 0;
  }
  // Frames are read while a frame header still fits into the tag area.
  while (ok && p + 10 <= tagEnd) {
    char id[5] = {};
    if (std::fread(id, 1, 4, f) != 4) {
      ok = false;
      break;
    }
    if (!id[0] && !id[1] && !id[2] && !id[3]) break;  // padding
    if (!tag_.IsValidFrameId(id)) {
      ok = false;
      break;
    }
    if (fseeko(f, p, SEEK_SET) != 0) {
      ok = false;
      break;
    }
    ID3V2Frame* frame;
    if (std::strcmp(id, "COMM") == 0)
      frame = new CommentFrame(&tag_, id);
    else if (std::strcmp(id, "TDRC") == 0 || std::strcmp(id, "TYER") == 0)
      frame = new TimeStampFrame(&tag_, id);
    else if (id[0] == 'T' && std::strcmp(id, "TXXX") != 0)
      frame = new TextFrame(&tag_, id);
    else
      frame = new ID3V2Frame(&tag_, id);
    if (!frame->ReadHeader(f, tagEnd - p)) {
      delete frame;
      ok = false;
      break;
    }
    p += frame->GetTotalSize();
    tag_.AddFrame(frame);
  }
  if (ok && tag_.version == 4 && (tag_.flags & 0x10)) footerBytes_ = 10;
  // MPEG audio must begin right behind the tag (after its footer).
  if (ok) {
    const int64_t audio = tagEnd + footerBytes_;
    ok = FindFirstAudioFrame(f, p, audio + 1) == audio;
  }
  std::fclose(f);
  if (!ok) {
    tag_.Reset();
    footerBytes_ = 0;
    return;
  }
  hasTag_ = true;
}

std::string ID3V2Tags::GetFrameText(const char* id) const {
  ID3V2Frame* f = tag_.FindFrame(id);
  if (auto* t = dynamic_cast<TextFrame*>(f)) return t->GetText();
  return {};
}

bool ID3V2Tags::SetFrameText(const char* id, const std::string& t) {
  if (auto* f = dynamic_cast<TextFrame*>(tag_.FindFrame(id))) {
    f->SetText(t);
    return true;
  }
  auto* frame = (std::strcmp(id, "TYER") == 0 || std::strcmp(id, "TDRC") == 0)
                    ? new TimeStampFrame(&tag_, id)
                    : new TextFrame(&tag_, id);
  frame->SetText(t);
  return tag_.AddFrame(frame);
}

std::string ID3V2Tags::GetGenre(int* index) const {
  std::string g = GetFrameText("TCON");
  if (index) *index = GetGenreIndex(g.c_str());
  return g;
}

bool ID3V2Tags::SetLength(int ms) { return SetFrameText("TLEN", std::to_string(ms)); }

bool ID3V2Tags::SetYear(const std::string& t) {
  if (codePoints(t).size() != 4) return false;
  bool any = false;
  for (const char* id : {"TYER", "TDRC"}) {
    if (auto* f = dynamic_cast<TextFrame*>(tag_.FindFrame(id))) {
      f->SetText(t);
      any = true;
    }
  }
  if (any) return true;
  if (tag_.version == 3) return SetFrameText("TYER", t);
  if (tag_.version == 4) return SetFrameText("TDRC", t);
  return true;
}

std::string ID3V2Tags::GetYear() const {
  ID3V2Frame* f = tag_.FindFrame("TYER");
  if (!f) f = tag_.FindFrame("TDRC");
  if (auto* t = dynamic_cast<TimeStampFrame*>(f)) return t->GetYearText();
  return {};
}

std::string ID3V2Tags::GetComment() const {
  if (auto* c = dynamic_cast<CommentFrame*>(tag_.FindFrame("COMM"))) return c->GetCommentText();
  return {};
}

bool ID3V2Tags::SetComment(const std::string& t) {
  if (auto* c = dynamic_cast<CommentFrame*>(tag_.FindFrame("COMM"))) {
    c->SetCommentText(t);
    return true;
  }
  auto* c = new CommentFrame(&tag_);
  c->SetCommentText(t);
  return tag_.AddFrame(c);
}

int ID3V2Tags::Save() {
  if (tag_.FrameCount() == 0) return 3;
  const std::string temp = MakeUniqueTagTempPath(fileName_.c_str());
  if (temp.empty()) return 1;
  int result = 1;
  const int64_t oldLength = GetTagTotalSize();
  FILE* t = std::fopen(temp.c_str(), "w+b");
  if (t) {
    bool rewrite = false;
    int64_t padding = 0;
    bool ok = tag_.WriteTo(t, &rewrite, &padding) == 0;
    static const uint8_t zeros[4096] = {};
    for (int64_t left = padding; ok && left > 0;) {
      const size_t n = static_cast<size_t>(std::min<int64_t>(left, sizeof zeros));
      ok = std::fwrite(zeros, 1, n, t) == n;
      left -= static_cast<int64_t>(n);
    }
    ok = ok && std::fflush(t) == 0;
    const int64_t total = tag_.GetTotalSize();
    std::vector<uint8_t> buffer;
    if (ok) {
      try {
        buffer.resize(static_cast<size_t>(total));
      } catch (...) {
        result = 101;
        ok = false;
      }
    }
    if (ok) {
      ok = fseeko(t, 0, SEEK_SET) == 0 &&
           std::fread(buffer.data(), 1, buffer.size(), t) == buffer.size();
    }
    if (ok) {
      if (rewrite || oldLength != total) {
        ok = ReplaceFileHead(fileName_.c_str(), oldLength, buffer.data(), total);
      } else {
        FILE* f = std::fopen(fileName_.c_str(), "r+b");
        ok = f && std::fwrite(buffer.data(), 1, buffer.size(), f) == buffer.size();
        if (f && std::fclose(f) != 0) ok = false;
      }
      if (ok) {
        hasTag_ = true;
        footerBytes_ = 0;
        result = 0;
      }
    }
    std::fclose(t);
  }
  if (std::remove(temp.c_str()) != 0) result = 1;
  return result;
}

std::string ID3V2Tags::MakeUniqueTagTempPath(const char* path) {
  if (!path) return {};
  std::string name = std::string(path) + "_XXXXXX";
  const int fd = mkstemp(name.data());
  if (fd < 0) return {};
  close(fd);
  return name;
}

bool ID3V2Tags::ReplaceFileHead(const char* path, int64_t oldLength, const void* data,
                                int64_t newLength) {
  if (!path || oldLength < 0 || newLength < 0 || (newLength > 0 && !data)) return false;
  const int fd = open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  struct stat st{};
  if (fstat(fd, &st) != 0 || st.st_size < oldLength) {
    close(fd);
    return false;
  }
  const int64_t s = st.st_size;
  const int64_t mapped = newLength > oldLength ? s + newLength - oldLength : s;
  bool ok = true;
  // The growth is allocated before it is mapped, so that a full disk fails
  // here rather than as a fault while the audio moves.
  if (mapped > s) ok = posix_fallocate(fd, s, mapped - s) == 0;
  void* base = MAP_FAILED;
  if (ok && mapped > 0) {
    base = mmap(nullptr, static_cast<size_t>(mapped), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ok = base != MAP_FAILED;
  }
  if (ok && mapped > 0) {
    auto* b = static_cast<uint8_t*>(base);
    std::memmove(b + newLength, b + oldLength, static_cast<size_t>(s - oldLength));
    if (newLength > 0) std::memcpy(b, data, static_cast<size_t>(newLength));
  }
  if (base != MAP_FAILED) munmap(base, static_cast<size_t>(mapped));
  if (!ok && mapped > s && base == MAP_FAILED) {
    // Nothing moved: give the growth back.
    if (ftruncate(fd, s) != 0) ok = false;
  }
  if (ok && newLength < oldLength) ok = ftruncate(fd, s - (oldLength - newLength)) == 0;
  if (close(fd) != 0) ok = false;
  return ok;
}

int64_t ID3V2Tags::FindFirstAudioFrame(FILE* stream, int64_t start, int64_t end) {
  if (!stream || start < 0) return -1;
  if (fseeko(stream, start, SEEK_SET) != 0) return -1;
  unsigned char w[4];
  if (std::fread(w, 1, 4, stream) != 4) return -1;
  for (int64_t i = start; i < end; ++i) {
    const int len = GetMpegFrameLength(w);
    if (len > 0) {
      unsigned char next[4];
      if (fseeko(stream, i + len, SEEK_SET) == 0 && std::fread(next, 1, 4, stream) == 4 &&
          GetMpegFrameLength(next) > 0)
        return i;
      if (fseeko(stream, i + 4, SEEK_SET) != 0) return -1;
    }
    const int c = std::fgetc(stream);
    if (c == EOF) return -1;
    std::memmove(w, w + 1, 3);
    w[3] = static_cast<unsigned char>(c);
  }
  return -1;
}

int ID3V2Tags::GetMpegFrameLength(const unsigned char h[4]) {
  static const int kRates[3][4] = {
      {44100, 48000, 32000, 0}, {22050, 24000, 16000, 0}, {11025, 12000, 8000, 0}};
  static const int kBitrates[2][3][16] = {
      {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
      {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};
  if (!h || h[0] != 0xFF || h[1] < 0xE0) return 0;
  const int versionBits = (h[1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
  const int layerBits = (h[1] >> 1) & 3;    // 3 Layer I, 2 II, 1 III
  if (layerBits == 0 || versionBits == 1) return 0;
  const int v = versionBits == 3 ? 0 : versionBits == 2 ? 1 : 2;
  const int layer = 4 - layerBits;  // 1..3
  const int bi = h[2] >> 4, si = (h[2] >> 2) & 3, pad = (h[2] >> 1) & 1;
  const int kbps = kBitrates[v == 0 ? 0 : 1][layer - 1][bi];
  const int rate = kRates[v][si];
  if (kbps == 0 || rate == 0) return 0;
  const int bitrate = kbps * 1000;
  if (layer == 1) return (12 * bitrate / rate + pad) * 4;
  if (layer == 2 || v == 0) return 144 * bitrate / rate + pad;
  return 72 * bitrate / rate + pad;
}

int ID3V2Tags::GetGenreIndex(const char* text) {
  if (!text) return -1;
  for (int i = 0; i < kId3GenreCount; ++i)
    if (std::strcmp(Id3GenreNames[i], text) == 0) return i;
  return -1;
}
