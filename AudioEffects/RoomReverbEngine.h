// The room reverb engine that the reverb effect embeds for its modes 1 to
// 24 (the room types). This is its least form: it keeps the parameter
// record it is given (with the scaled values it would pass on) and the
// sample rate, counts the stereo float frames it is handed, and leaves them
// unchanged, as it does for the stream formats it does not take.
//
// Owned by one effect, used under that effect's lock: SetParameters, Open,
// Close and Reset on the main thread, Process on the audio thread (never
// blocks, never allocates).
#pragma once

#include <cstdint>

struct RoomReverbParameters {
  float firstReflectionMs;
  float reverbTimeMs;
  float mix;
  float cutoff;
  int32_t mode;
  float predelay;
  float erTailMix;
  float diffusion;
  float width;
  float dampingFreq;
  float fullDryMix;
};

class RoomReverbEngine {
 public:
  RoomReverbEngine();
  ~RoomReverbEngine();
  RoomReverbEngine(const RoomReverbEngine&) = delete;
  RoomReverbEngine& operator=(const RoomReverbEngine&) = delete;

  bool Open();
  bool Close();
  // Re-applies the stored sample rate and clears the state; true.
  bool Reset();
  void SetSampleRate(int rate) { sampleRate_ = rate; }
  int GetSampleRate() const { return sampleRate_; }
  // Stores the rate; a new mode selects room type mode - 1 and re-applies
  // the first reflection; other values are passed on when they changed.
  bool SetParameters(const RoomReverbParameters& record, int sampleRate);
  // Stereo float frames (bytes / 8) when both flags are set; other blocks
  // stay as they are. False for a null buffer or 0 bytes.
  bool Process(void* buffer, unsigned bytes, bool stereo, bool isFloat);

  int GetRoomType() const { return roomType_; }
  bool IsOpen() const { return open_; }
  const RoomReverbParameters& GetParameters() const { return last_; }
  // Stereo float frames handed to the engine since it was built.
  int64_t GetProcessedFrames() const { return processedFrames_; }

 private:
  RoomReverbParameters last_;
  // The values as the engine takes them: first reflection x 0.02, reverb
  // time x 0.0001, mix, cutoff, 1 - cutoff, predelay, er/tail mix,
  // diffusion, width, damping, full drymix.
  float applied_[11];
  int sampleRate_ = 44100;
  int roomType_ = -1;
  bool open_ = false;
  int64_t processedFrames_ = 0;
};
