// CRingBuffer: the byte buffer behind the echo and reflection delays. It
// owns its storage (effect heap, memory type 27) and a read/write position
// that its users move; it does not lock: the owning effect holds its own
// section while it uses or reallocates the buffer.
#pragma once

#include <cstdint>

class CRingBuffer {
 public:
  CRingBuffer() = default;
  virtual ~CRingBuffer();
  CRingBuffer(const CRingBuffer&) = delete;
  CRingBuffer& operator=(const CRingBuffer&) = delete;

  // 0 for size 0 (the old buffer stays). Otherwise frees the old buffer and
  // allocates size bytes: 0 when that fails (the buffer is then empty),
  // else the whole buffer is zeroed, the position rewound and 1 returned.
  int Allocate(uint32_t size);
  // Frees the buffer; size, data, end and position become 0.
  void Free();
  // position = data, end = data + size; with clear the whole buffer is
  // zero-filled.
  void Rewind(bool clear);

  uint32_t GetSize() const { return size_; }
  uint8_t* GetData() const { return data_; }
  uint8_t* GetEnd() const { return end_; }
  uint8_t* GetPosition() const { return position_; }
  void SetPosition(uint8_t* position) { position_ = position; }

 private:
  uint32_t size_ = 0;
  uint8_t* data_ = nullptr;
  uint8_t* end_ = nullptr;
  uint8_t* position_ = nullptr;
};
