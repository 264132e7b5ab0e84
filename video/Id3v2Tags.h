// ID3v2 tags at the head of MP3 files: reading a file's tag, getting and
// setting the common text frames, and writing the tag back, in place when
// it fits and otherwise by moving the audio behind a larger tag.
//
// - Versions 3 and 4 are read and written; a version 2 tag (or any other
//   version) is recognised and read as no tag.
// - A tag counts only when every frame reads (a known identifier, a size
//   inside the tag) and MPEG audio begins right behind it; otherwise the
//   object holds an empty version 3 tag and HasTag() is false. Reading
//   never changes the file. Every size read (tag, extended header, frame)
//   is bounded by the tag and the file.
// - Texts are UTF-8 here. On reading, the four ID3 text encodings
//   (ISO-8859-1, UTF-16 with BOM, UTF-16BE, UTF-8) are decoded; on writing,
//   a text that fits ISO-8859-1 is written as encoding 0, any other as
//   encoding 1 (UTF-16 with BOM).
// - A written tag has the flags as read but without the extended-header and
//   footer bits, since neither is written.
// - When the tag grows or shrinks, the audio moves by one overlapping move
//   through a file mapping; it is never copied through a buffer of its size.
//
// One object per file and thread; two objects on one file at a time are not
// supported (the head replacement locks the file).
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ID3V2Tag;

class ID3V2Frame {
 public:
  ID3V2Frame(ID3V2Tag* tag, const char* id);
  virtual ~ID3V2Frame();

  // Reads the header and the data at the stream's position; false when the
  // header cannot be read, the identifier is not valid for the tag or the
  // size passes `maxBytes` (the room left in the tag).
  bool ReadHeader(FILE* stream, int64_t maxBytes);
  // Writes the header (size in the encoding of the tag's version) and the
  // data; false on a stream error.
  bool WriteHeader(FILE* stream) const;
  int64_t GetTotalSize() const { return static_cast<int64_t>(data.size()) + 10; }

  const char* Id() const { return id_; }
  uint32_t IdNumber() const { return idNumber_; }

  uint16_t flags = 0;
  ID3V2Tag* owner;
  std::vector<uint8_t> data;

 protected:
  void setId(const char* id);
  char id_[5] = {};
  uint32_t idNumber_ = 0;  // the four identifier bytes read little-endian
};

class TextFrame : public ID3V2Frame {
 public:
  using ID3V2Frame::ID3V2Frame;
  ~TextFrame() override;
  std::string GetText() const;
  void SetText(const std::string& utf8);
};

// TYER or TDRC: the year is the first four characters of the text.
class TimeStampFrame : public TextFrame {
 public:
  using TextFrame::TextFrame;
  ~TimeStampFrame() override;
  std::string GetYearText() const;
};

class CommentFrame : public ID3V2Frame {
 public:
  CommentFrame(ID3V2Tag* tag) : ID3V2Frame(tag, "COMM") {}
  CommentFrame(ID3V2Tag* tag, const char* id) : ID3V2Frame(tag, id) {}
  ~CommentFrame() override;
  std::string GetCommentText() const;
  void SetCommentText(const std::string& utf8);
};

class ID3V2Tag {
 public:
  ID3V2Tag();
  virtual ~ID3V2Tag();

  // An empty version 3 tag.
  void Reset();
  // The 10-byte header at the stream's position; false when it cannot be
  // read or does not begin with "ID3".
  bool ReadHeader(FILE* stream);
  int64_t GetTotalSize() const { return static_cast<int64_t>(size) + 10; }
  // Writes header and frames; the caller writes *padding zero bytes. When
  // the frames do not fit the present size, the size becomes their sum plus
  // 512 minus the shortfall (*rewrite true). 0 done, 1 on a stream error.
  int WriteTo(FILE* stream, bool* rewrite, int64_t* padding);
  // The same into memory, padding included.
  int WriteTo(std::vector<uint8_t>* out, bool* rewrite);

  ID3V2Frame* FindFrame(const char* id) const;
  // Takes ownership; false (and the frame deleted) for null or an
  // identifier not valid for the version.
  bool AddFrame(ID3V2Frame* frame);
  bool IsValidFrameId(const char* id) const;
  int GetFrameIdLength() const;
  int64_t FramesBytes() const;
  size_t FrameCount() const { return frames_.size(); }
  std::vector<const ID3V2Frame*> Frames() const;

  uint8_t version = 3;
  uint8_t revision = 0;
  uint8_t flags = 0;
  uint32_t size = 0;  // bytes after the header: frames and padding

 private:
  std::multimap<uint32_t, std::unique_ptr<ID3V2Frame>> frames_;
};

class ID3V2Tags {
 public:
  explicit ID3V2Tags(const char* fileName);
  virtual ~ID3V2Tags();

  bool HasTag() const { return hasTag_; }
  // The length of the file's head that the tag occupies (0 without a tag).
  int64_t GetTagTotalSize() const;

  ID3V2Frame* FindFrame(const char* id) const { return tag_.FindFrame(id); }
  bool AddFrame(ID3V2Frame* frame) { return tag_.AddFrame(frame); }
  ID3V2Tag& Tag() { return tag_; }

  std::string GetTitle() const { return GetFrameText("TIT2"); }
  std::string GetArtist() const { return GetFrameText("TPE1"); }
  std::string GetAlbum() const { return GetFrameText("TALB"); }
  std::string GetTrack() const { return GetFrameText("TRCK"); }
  std::string GetLength() const { return GetFrameText("TLEN"); }
  std::string GetGenre(int* index) const;
  std::string GetYear() const;
  std::string GetComment() const;
  std::string GetFrameText(const char* id) const;

  bool SetTitle(const std::string& t) { return SetFrameText("TIT2", t); }
  bool SetArtist(const std::string& t) { return SetFrameText("TPE1", t); }
  bool SetAlbum(const std::string& t) { return SetFrameText("TALB", t); }
  bool SetTrack(const std::string& t) { return SetFrameText("TRCK", t); }
  bool SetGenre(const std::string& t) { return SetFrameText("TCON", t); }
  bool SetLength(int ms);
  // false unless the text has exactly four characters.
  bool SetYear(const std::string& t);
  bool SetComment(const std::string& t);
  bool SetFrameText(const char* id, const std::string& t);

  // 0 the tag is in the file; 1 writing failed; 3 no frames (nothing
  // written); 101 out of memory.
  int Save();

  // A new empty temporary file beside path (mkstemp on path + "_XXXXXX");
  // "" when none could be made.
  static std::string MakeUniqueTagTempPath(const char* path);
  // Replaces the first oldLength bytes of the file by newLength bytes of
  // data, moving the rest by one overlapping move through a mapping. false
  // when the file cannot be locked, mapped, grown or cut (a failed growth
  // is undone).
  static bool ReplaceFileHead(const char* path, int64_t oldLength, const void* data,
                              int64_t newLength);
  // The offset of the first MPEG audio frame header in [start, end) that
  // is followed by a second header one frame later; -1 when none.
  static int64_t FindFirstAudioFrame(FILE* stream, int64_t start, int64_t end);
  // The frame's length in bytes from its 4-byte header, 0 when not MPEG.
  static int GetMpegFrameLength(const unsigned char header[4]);
  // The index of the genre name equal to text, or -1.
  static int GetGenreIndex(const char* text);

 private:
  void read();
  std::string fileName_;
  ID3V2Tag tag_;
  bool hasTag_ = false;
  int64_t footerBytes_ = 0;
};

// Byte helpers.
uint32_t SwapBytes32(uint32_t v);
uint16_t ReverseBytes16(uint16_t v);
uint32_t SynchsafeDecode(uint32_t v);
// For values below 2^28.
uint32_t SynchsafeEncode(uint32_t v);

// The 126 names of the ID3v1 genre list, "Blues" (0) to "Dance Hall" (125).
extern const char* const Id3GenreNames[126];
constexpr int kId3GenreCount = 126;
// The identifier lists: 63 of version 2.2, 92 of versions 2.3 and 2.4.
extern const char* const kId3v22FrameIds[63];
extern const char* const kId3v2xFrameIds[92];

// Latin-1 and UTF-16 conversions of the text frames.
std::string Id3DecodeText(uint8_t encoding, const uint8_t* bytes, size_t count);
// Encoding byte and bytes: 0 with Latin-1 when every character fits, else 1
// with BOM and UTF-16LE.
std::vector<uint8_t> Id3EncodeText(const std::string& utf8, bool terminate);
