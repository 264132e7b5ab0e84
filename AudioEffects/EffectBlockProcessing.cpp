#include "AudioEffects/EffectBlockProcessing.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "AudioEffects/AudioChannelBuffers.h"
#include "AudioEffects/AudioEffect.h"
#include "AudioEffects/EffectAutomation.h"
#include "core/EngineHooks.h"
#include "core/Memory.h"
#include "core/ProjectRecords.h"

namespace {

std::atomic<const FillContextServices*> gFillServices{nullptr};
// Blocks refused for missing data; kept for diagnostics.
std::atomic<int> gRefusedBlocks{0};

constexpr MemType kFillWorkMemType = 25;
constexpr int kMarkerBatch = 32;

int BytesPerFrame(int mode) { return static_cast<int>(ConvertByteCount(2, mode, 4)); }

const char* EntryName(const MarkerListEntry* entry) {
  return entry->mle_Name ? entry->mle_Name : entry->mle_ShortName;
}

const char* GetMarkerName(const TAEMarker& marker) {
  switch (marker.kind) {
    case kTAEMarkerBeat:
      return "Beat";
    case kTAEMarkerDataEnd:
      return "Data end";
    case kTAEMarkerLoopEnd:
      return "Loop end";
    case kTAEMarkerBar:
      return "Bar";
    case kTAEMarkerQuarter:
      return "Quar";
    default:
      return marker.name;
  }
}

bool NamesEqual(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return *a == *b;
}

void ZeroBytes(void* buffer, int bytes) {
  if (buffer && bytes > 0) std::memset(buffer, 0, static_cast<size_t>(bytes));
}

}  // namespace

// ---- Fill context helpers ----

int EffectSourceFillCallback(AudioFillContext* context, void*, int) {
  if (context == nullptr || context->source == nullptr) return -3;
  if (context->source->kind != kFillSourceEffect) return -16;
  const auto* record = static_cast<const EffectSourceRecord*>(context->source->data);
  if (record == nullptr || record->server == nullptr) return -7;
  return record->server->ServeFill(context);
}

void SetFillContextServices(const FillContextServices* services) { gFillServices.store(services); }

int InitFillContext(AudioFillContext* context, bool allocate) {
  if (context == nullptr) return 0;
  ListInitRaw(&context->markers, &context->markerCount);
  ListInitRaw(&context->curves, &context->curveCount);
  ListInitRaw(&context->markerCopies, &context->markerCopyCount);
  context->markerWord = 0;
  context->markerId = -1;
  context->flags &= ~kFillContextPassMarkers;
  if (context->stretchMode == 1 && allocate) {
    const FillContextServices* services = gFillServices.load();
    const int frames = services && services->getMaxBlockSize ? services->getMaxBlockSize() : 4096;
    const bool stereo =
        services && services->stretchChannelSetting && services->stretchChannelSetting() == 2;
    const int bytes = frames * (stereo ? 8 : 4);
    void* work =
        bytes > 0 ? MyGlobalAllocMemPtr(static_cast<unsigned>(bytes), kFillWorkMemType) : nullptr;
    if (work == nullptr) {
      ClearFillContext(context);
      context->target = nullptr;
      return 0;
    }
    context->workBuffer = work;
    context->workBytes = bytes;
    context->target = work;
    context->targetBytes = bytes;
    context->secondPointer = static_cast<uint8_t*>(work) + (bytes & ~1);
  }
  context->flags &= ~(kFillContextEnded | kFillContextFlag2);
  context->engineWord = 0;
  context->counters[0] = context->counters[1] = 0;
  context->is16Bit = context->isFloat ? 0 : 1;
  std::memcpy(context->endTag, "<<END>>", 8);
  return 1;
}

void ClearFillContext(AudioFillContext* context) {
  if (context == nullptr) return;
  while (ListNode* node = ListRemHeadRaw(&context->markers, &context->markerCount, -2))
    FreeMarkerListEntry(reinterpret_cast<MarkerListEntry*>(node));
  while (ListNode* node = ListRemHeadRaw(&context->curves, &context->curveCount, -2))
    ReleaseCurveCopy(reinterpret_cast<RubberCurve*>(node));
  FreePlayList(&context->markerCopies, &context->markerCopyCount, 0);
  context->markerId = -1;
  context->markerWord = 0;
  context->target = nullptr;
  context->targetBytes = 0;
  context->flags &= ~(kFillContextEnded | kFillContextFlag2);
  const FillContextServices* services = gFillServices.load();
  if (services && services->releaseStretchState) services->releaseStretchState(context);
  context->stretchStates[0] = context->stretchStates[1] = nullptr;
  context->engineWord = 0;
  if (context->workBuffer) {
    MyGlobalFreeMemPtr(context->workBuffer, static_cast<unsigned>(context->workBytes),
                       kFillWorkMemType);
    context->workBuffer = nullptr;
    context->workBytes = 0;
    context->secondPointer = nullptr;
  }
  const bool neutral = std::fabs(context->stretchValues[0]) <= 1e-6f &&
                       std::fabs(context->stretchValues[1] - 1.0f) <= 1e-6f;
  if (neutral && !(context->stretchMode == 16 && std::fabs(context->stretchValues[2]) > 0.001f))
    context->stretchMode = 0;
  FreeFillSource(context);
}

void ResetFillContext(AudioFillContext* context) {
  ClearFillContext(context);
  InitFillContext(context, false);
}

AudioFillSource* CopyFillSource(const AudioFillSource* source) {
  if (source == nullptr || source->size <= 0) return nullptr;
  auto* copy = new (std::nothrow) AudioFillSource;
  if (copy == nullptr) return nullptr;
  copy->data = new (std::nothrow) uint8_t[static_cast<size_t>(source->size)];
  if (copy->data == nullptr) {
    delete copy;
    return nullptr;
  }
  if (source->data) std::memcpy(copy->data, source->data, static_cast<size_t>(source->size));
  copy->size = source->size;
  copy->kind = source->kind;
  copy->freeCallback = source->freeCallback;
  copy->owned = 1;
  return copy;
}

void FreeFillSource(AudioFillContext* context) {
  if (context == nullptr || context->source == nullptr || !context->source->owned) return;
  AudioFillSource* source = context->source;
  if (source->freeCallback) source->freeCallback(source->data);
  delete[] static_cast<uint8_t*>(source->data);
  delete source;
  context->source = nullptr;
}

MarkerListEntry* AddDspMarker(AudioFillContext* context, int64_t position, const char* name, int a,
                              int b) {
  if (context == nullptr) return nullptr;
  MarkerListEntry* marker = CreateMarkerListEntry(__FILE__, __LINE__);
  if (marker == nullptr) return nullptr;
  marker->mle_Start = marker->mle_End = position;
  SetMarkerName(marker, name ? name : "Beat");
  if (!(a == -1 && b == -1)) {
    if (b >= 0) {
      marker->mle_End = (static_cast<int64_t>(b) << 32) | static_cast<uint32_t>(a);
    } else if (a == -2 && b == -1) {
      marker->mle_End = -2;
      marker->mle_Flags |= 0x40000000u;
    }
  }
  ListAddTail(&context->markers, &marker->mle_Node, &context->markerCount, -2);
  return marker;
}

uint32_t GetMarkerKind(const MarkerListEntry* entry) {
  if (entry == nullptr) return 0;
  const char* name = EntryName(entry);
  if (name == nullptr || *name == 0) return 0;
  if (NamesEqual(name, "Beat")) return kTAEMarkerBeat;
  if (NamesEqual(name, "Data end")) return kTAEMarkerDataEnd;
  if (NamesEqual(name, "Loop end")) return kTAEMarkerLoopEnd;
  if (NamesEqual(name, "Bar")) return kTAEMarkerBar;
  if (NamesEqual(name, "Quar")) return kTAEMarkerQuarter;
  return kTAEMarkerNamed;
}

// ---- Fill function ----

int CAudioEffect::SetFillFunction(const AudioFillSource* source, int64_t startFrame,
                                  AudioFillCallback callback) {
  if (fillContext_) {
    ClearFillContext(fillContext_);
    delete fillContext_;
    fillContext_ = nullptr;
  }
  fillSource_ = nullptr;
  if (source == nullptr || startFrame < 0) {
    fillCallback_ = nullptr;
    ClearStateFlags(EFFECT_HAS_ASYNCH_FILL_FUNC);
    return -3;
  }
  if (source->kind < 0 || source->kind > kFillSourceEffect) {
    fillCallback_ = nullptr;
    ClearStateFlags(EFFECT_HAS_ASYNCH_FILL_FUNC);
    return -16;
  }
  fillContext_ = new (std::nothrow) AudioFillContext;
  if (fillContext_ == nullptr) return -2;
  InitFillContext(fillContext_, false);
  startPosition_ = startFrame;
  fillContext_->startPosition = startFrame;
  fillCallback_ = callback;
  fillContext_->callback = callback;
  fillSource_ = source;
  if (source->kind == kFillSourceEffect) {
    fillContext_->source = CopyFillSource(source);
    if (fillContext_->source) fillSource_ = fillContext_->source;
  }
  SetStateFlags(EFFECT_HAS_ASYNCH_FILL_FUNC);
  return 0;
}

int CAudioEffect::SetFillFromEffect(IAudioEffect* source) {
  if (source == nullptr) return -3;
  EffectSourceRecord pair{source, this};
  AudioFillSource descriptor;
  descriptor.kind = kFillSourceEffect;
  descriptor.data = &pair;
  descriptor.size = static_cast<int32_t>(sizeof pair);
  int64_t start = 0;
  if (options_.load() & 0x400000) {
    const int64_t position = source->GetPlayPosition();
    if (position >= 0) start = position;
    CallReserved263(0, 0);
  }
  SetFillFunction(&descriptor, start, &EffectSourceFillCallback);
  return 0;
}

int CAudioEffect::ClearFillFunction() {
  if (fillContext_ && fillSource_ && fillSource_->kind != kFillSourceEffect) {
    ClearFillContext(fillContext_);
    delete fillContext_;
    fillContext_ = nullptr;
  }
  ClearStateFlags(EFFECT_HAS_ASYNCH_FILL_FUNC);
  fillCallback_ = nullptr;
  // A caller's descriptor is only valid while it is installed.
  if (fillContext_ == nullptr || fillSource_ != fillContext_->source) fillSource_ = nullptr;
  startPosition_ = -1;
  return 0;
}

// ---- Owners of the fill source ----

IAudioEffect* CAudioEffect::FindSourceOwner(int kind) {
  const AudioFillSource* source =
      fillContext_ && fillContext_->source ? fillContext_->source : fillSource_;
  if (source == nullptr) return nullptr;
  if (source->kind == kFillSourceEffect && source->data) {
    IAudioEffect* server = static_cast<const EffectSourceRecord*>(source->data)->server;
    return server ? server->FindSourceOwner(kind) : nullptr;
  }
  return GetKind() == 2 && source->kind == kind ? this : nullptr;
}

IAudioEffect* CAudioEffect::FindAutomationOwner(int kind) {
  const AudioFillSource* source =
      fillContext_ && fillContext_->source ? fillContext_->source : fillSource_;
  if (source == nullptr) return nullptr;
  if (source->kind == kFillSourceEffect && source->data) {
    IAudioEffect* server = static_cast<const EffectSourceRecord*>(source->data)->server;
    return server ? server->FindAutomationOwner(kind) : nullptr;
  }
  return GetKind() == 2 && source->kind == kind ? this : nullptr;
}

void CAudioEffect::NotifySourceOwners(double factor) {
  for (int kind : {0, 3, 4}) {
    IAudioEffect* owner = FindSourceOwner(kind);
    if (owner && owner->GetKind() == 2) owner->OnAutomationEvent(factor);
  }
}

// ---- Input ----

int CAudioEffect::FillInput(void* buffer, int bytes, AudioChannelBuffers* channels) {
  if (buffer == nullptr && channels == nullptr) return -3;
  if (bytes == 0) return 0;
  const unsigned mode = format_.modeBits;
  int result;
  if (mode & 0x10)
    result = FillFromCallback(buffer, bytes);
  else if (mode & 0xC0)
    result = FillFromBuffer(buffer, bytes);
  else
    result = -14;
  if (result < 0) {
    ZeroBytes(buffer, bytes);
    if (channels) channels->ZeroAll(bytes);
  }
  return result;
}

int CAudioEffect::FillFromCallback(void* buffer, int bytes) {
  if (buffer == nullptr || bytes <= 0) return -3;
  if (GetState() != static_cast<int>(EFFECT_CALC_ASYNCH) && !(state_.load() & EFFECT_LOCAL_PLAYING))
    return -4;
  AudioFillContext* context = fillContext_;
  if (context == nullptr || fillCallback_ == nullptr) return -4;
  const int configured = configuredMode_.load(), effective = effectiveMode_.load();
  context->target = buffer;
  context->targetBytes =
      static_cast<int>(ConvertByteCount(static_cast<uint32_t>(bytes), configured, effective));
  inputBytes_ += bytes;
  context->configuredMode = configured;
  context->isFloat = (configured & 1) ? 1 : 0;
  context->is16Bit = context->isFloat ? 0 : 1;
  if (context->targetBytes < 1) return -2;
  const bool lent = context->source == nullptr;
  if (lent) context->source = const_cast<AudioFillSource*>(fillSource_);
  const bool powered = IsPowerOn(0);
  if (powered) BeforeFill();
  int result = fillCallback_(context, buffer, context->targetBytes);
  if (powered) AfterFill();
  if (fillContext_ != context) return -4;
  const int kind = context->source ? context->source->kind : 0;
  if (kind != kFillSourceEffect) result = result ? 0 : -2;
  if (lent) context->source = nullptr;
  if (configured != effective && result >= 0)
    ConvertChannelModeInPlace(buffer, static_cast<uint32_t>(bytes), configured, effective);
  return result;
}

int CAudioEffect::FillFromBuffer(void* buffer, int bytes) {
  if (buffer == nullptr || bytes <= 0) return -3;
  if (fillBuffer_ == nullptr) return -4;
  const uint8_t* block = fillBuffer_->ReadBlock(bytes, host_);
  if (block == nullptr) return -15;
  std::memcpy(buffer, block, static_cast<size_t>(bytes));
  return 0;
}

void CAudioEffect::MoveMarkersIntoFillBuffer(const uint8_t* writePointer) {
  if (fillContext_ == nullptr || fillBuffer_ == nullptr) return;
  TAEMarker batch[kMarkerBatch];
  int count = 0;
  const int effective = effectiveMode_.load();
  while (ListNode* node = ListRemHeadRaw(&fillContext_->markers, &fillContext_->markerCount, -2)) {
    auto* entry = reinterpret_cast<MarkerListEntry*>(node);
    const uint32_t kind = GetMarkerKind(entry);
    if (kind != 0 && count < kMarkerBatch) {
      TAEMarker& m = batch[count++];
      m = TAEMarker{};
      m.kind = kind;
      m.position = ConvertByteCount64(entry->mle_Start, effective, 4) * 2;
      m.sourcePosition = entry->mle_Start;
      m.secondPosition = entry->mle_End;
      if (kind == kTAEMarkerNamed) {
        std::strncpy(m.name, EntryName(entry), sizeof m.name - 1);
        m.name[sizeof m.name - 1] = 0;
      }
    }
    FreeMarkerListEntry(entry);
  }
  if (count > 0) fillBuffer_->AddMarkers(writePointer, batch, count);
}

void CAudioEffect::TakeMarkersFromFillBuffer(const uint8_t* block) {
  if (fillContext_ == nullptr || fillBuffer_ == nullptr) return;
  TAEMarker markers[kMarkerBatch];
  const int found = fillBuffer_->GetMarkersForRead(block, markers, kMarkerBatch);
  const int effective = effectiveMode_.load();
  for (int i = 0; i < found && i < kMarkerBatch; ++i) {
    const int64_t position = ConvertByteCount64(markers[i].position, 4, effective) / 2;
    const int64_t second = markers[i].secondPosition;
    AddDspMarker(fillContext_, position, GetMarkerName(markers[i]),
                 static_cast<int>(static_cast<uint32_t>(second)), static_cast<int>(second >> 32));
  }
}

uint8_t* CAudioEffect::GetInputBlock(int bytes, bool rewind, AudioChannelBuffers* channels) {
  if (bytes < 1) return nullptr;
  // Sized at play start when the format asks for a fill buffer; otherwise
  // the first block gives it its storage.
  if (fillBuffer_ == nullptr) {
    fillBuffer_ = new (std::nothrow) AudioFillBuffer(bytes);
    if (fillBuffer_ == nullptr) return nullptr;
  } else if (fillBuffer_->GetSize() == 0 && fillBuffer_->Reserve(bytes) < 0) {
    return nullptr;
  }
  AudioFillBuffer& fill = *fillBuffer_;
  if (rewind && outputBytes_ > 0) fill.RewindHeld();
  int chunk = format_.blockBytes;
  if (chunk < 1 || chunk >= bytes) chunk = bytes;
  if (format_.minBlockBytes > chunk) chunk = format_.minBlockBytes;
  int room = GetLatencyBytes(false, false);
  if (bytes > room) room = bytes;
  if (static_cast<int>(currentBlockBytes_) > room) room = static_cast<int>(currentBlockBytes_);
  room -= fill.GetReadableBytes();
  if (room < 0) room = 0;
  bool failed = false;
  while (fill.GetReadableBytes() < bytes) {
    if (format_.modeBits & 0x10) {
      uint8_t* target = fill.GetWritePointer(chunk, room, host_);
      if (target == nullptr || FillInput(target, chunk, nullptr) < 0) {
        failed = true;
        break;
      }
      MoveMarkersIntoFillBuffer(target);
      if (fill.CommitWrite(target, chunk) < 1) {
        failed = true;
        break;
      }
    } else {
      if (channels) channels->SetStatus(-15);
      if (!(fill.GetStatus() & kFillStatusUnderrun)) fill.ReadBlock(bytes, host_);
      failed = true;
      break;
    }
  }
  if (fillContext_) {
    while (ListNode* node = ListRemHeadRaw(&fillContext_->markers, &fillContext_->markerCount, -2))
      FreeMarkerListEntry(reinterpret_cast<MarkerListEntry*>(node));
  }
  if (failed) return nullptr;
  uint8_t* block = fill.ReadBlock(bytes, host_);
  if (block == nullptr) return nullptr;
  if (channels) {
    channels->SetChannel(0, block, bytes);
    return nullptr;
  }
  TakeMarkersFromFillBuffer(block);
  return block;
}

int CAudioEffect::PutBackInput(const void* data, int bytes) {
  if (data == nullptr || bytes < 1) return -8;
  if (fillBuffer_ == nullptr) return 0;
  return fillBuffer_->PutBack(static_cast<const uint8_t*>(data), bytes);
}

int CAudioEffect::CheckProcessArguments(void* buffer, unsigned bytes,
                                        AudioChannelBuffers* channels) {
  if (channels) {
    if (channels->channelCount < 1 || static_cast<int64_t>(bytes) > channels->length) return -8;
    const int kind = GetKind();
    if ((kind == 0 || kind == 3) && !(options_.load() & 0x10000)) return -1;
    return 0;
  }
  return buffer ? 0 : -8;
}

int CAudioEffect::ConvertChannelModeOfBuffers(AudioChannelBuffers* channels, int bytes,
                                              int fromMode, int toMode) {
  if (channels == nullptr) return 0;
  int result = 0;
  for (void* buffer : channels->channels)
    if (buffer)
      result = ConvertChannelModeInPlace(buffer, static_cast<uint32_t>(bytes), fromMode, toMode);
  return result;
}

// ---- Processing ----

int CAudioEffect::Process(void* buffer, unsigned bytes, AudioRatioRecord*,
                          AudioChannelBuffers* channels) {
  int result = CheckProcessArguments(buffer, bytes, channels);
  if (result < 0) return result;
  const unsigned mode = format_.modeBits;
  const int length = static_cast<int>(bytes);
  if (mode & 0x10) {
    result = FillInput(buffer, length, channels);
  } else if (mode & 0xC0) {
    if (channels) {
      AudioChannelBuffers input;
      GetInputBlock(length, false, &input);
      result = input.GetStatus(false) == -15 ? -15 : 0;
      const int common = input.length < channels->length ? input.length : channels->length;
      for (int i = 0; i < AudioChannelBuffers::kMaxChannels && common > 0; ++i)
        if (input.channels[i] && channels->channels[i])
          std::memcpy(channels->channels[i], input.channels[i], static_cast<size_t>(common));
      if (input.channelCount == 0 && result == 0) result = -2;
    } else {
      const uint8_t* block = GetInputBlock(length, false, nullptr);
      if (block == nullptr) return -2;
      std::memcpy(buffer, block, bytes);
      result = 0;
    }
  } else {
    result = -2;
  }
  if (result < 0) return result;
  if (!(options_.load() & 0x2)) return -1;
  const int before = GetState();
  SetState(EFFECT_CALC);
  result = ProcessFloat(buffer, length, channels);
  SetState(before);
  return result;
}

int CAudioEffect::ProcessBlock(void* buffer, unsigned bytes, AudioFillSource* source,
                               AudioChannelBuffers* channels) {
  if (host_) {
    const int kind = host_->GetAudioThreadKindOfHost();
    if (format_.threadKind != kind) format_.threadKind = kind;
  }
  const int64_t length = channels ? channels->length : static_cast<int64_t>(bytes);
  const bool hasData = channels ? channels->channelCount > 0 : buffer != nullptr;
  if (length == 0) return 1;
  if (!hasData || length < 4) {
    gRefusedBlocks.fetch_add(1, std::memory_order_relaxed);
    return -3;
  }
  if (!(options_.load() & 0x1) || GetKind() == 1) return -1;
  const AudioFillSource* savedSource = fillSource_;
  if (source) fillSource_ = source;
  if (fillSource_ == nullptr) {
    fillSource_ = savedSource;
    return -4;
  }
  const unsigned state = state_.load();
  const unsigned modeBits = format_.modeBits;
  int result = 0;
  if (!(state & EFFECT_LOCAL_PLAYING) || GetState() != static_cast<int>(EFFECT_OPENED) ||
      ((modeBits & 0x10) && !(state & EFFECT_HAS_ASYNCH_FILL_FUNC)))
    result = -4;
  else if (!(modeBits & 0xD0))
    result = -14;
  if (result < 0) {
    fillSource_ = savedSource;
    return result;
  }

  const int count = processingCount_.fetch_add(1) + 1;
  const int kind = GetKind();
  bool active = IsActive() && count == 1 && !(state & EFFECT_DETACHED);
  bool bypassSwitched = false;
  if (active && kind != 2) {
    if (state_.load() & EFFECT_DSP_STARTED) {
      if (!CanProcessInPlace(0) && !IsBypassed(0)) {
        SetBlockBypass(true);
        bypassSwitched = true;
      }
    } else {
      active = !IsBypassed(0) && CanProcessInPlace(0);
    }
  }
  const int effective = effectiveMode_.load(), output = outputMode_.load();
  int blockSize = static_cast<int>(length);
  if ((effective != output && kind != 2 && kind != 4) || !active)
    blockSize =
        static_cast<int>(ConvertByteCount(static_cast<uint32_t>(length), effective, output));
  if (blockSize == 0) result = -1;
  currentBlockBytes_ = static_cast<uint32_t>(blockSize);

  if (result == 0 && active) {
    if (!(state_.load() & EFFECT_DSP_OPEN)) OpenDsp();
    if (!(state_.load() & EFFECT_DSP_STARTED)) StartDsp();
    const int savedState = GetState();
    SetState(EFFECT_CALC_ASYNCH);
    if (fillBuffer_) fillBuffer_->BeginTracking();
    AudioRatioRecord ratio;
    const int64_t inputBefore = inputBytes_;
    result = Process(buffer, static_cast<unsigned>(blockSize), &ratio, channels);
    if (fillContext_) {
      fillContext_->target = nullptr;
      fillContext_->targetBytes = 0;
    }
    if (fillBuffer_) {
      const int tracked = fillBuffer_->GetTrackedBytes();
      const bool underrun = (fillBuffer_->GetStatus() & kFillStatusUnderrun) != 0;
      fillBuffer_->EndTracking();
      AudioSpeedRecord speed{ratio.ratio, ratio.flag};
      if (std::fabs(ratio.ratio - 1.0f) >= 1e-6f || ratio.flag) {
        fillBuffer_->Consume(-1, &speed, BytesPerFrame(effective));
      } else if ((modeBits & 0x10) && result >= 0 && tracked == 0 && inputBytes_ == inputBefore) {
        // The effect pulled no input itself: the block's input is pulled and
        // released so that the stream stays in step.
        uint8_t* target = fillBuffer_->GetWritePointer(blockSize, 0, host_);
        if (target == nullptr) {
          result = -2;
        } else {
          result = FillInput(target, blockSize, nullptr);
          if (result >= 0) {
            MoveMarkersIntoFillBuffer(target);
            fillBuffer_->CommitWrite(target, blockSize);
            fillBuffer_->Consume(blockSize, &speed, BytesPerFrame(effective));
          }
        }
      } else if ((modeBits & 0xC0) && underrun) {
        result = -15;
      } else if (result >= 0) {
        fillBuffer_->Consume(blockSize, &speed, BytesPerFrame(effective));
      }
    }
    outputBytes_ += blockSize;
    if (state_.load() & EFFECT_DETACHED)
      SetState(EFFECT_CLOSED);
    else
      SetState(savedState);
  } else if (result == 0) {
    if ((state_.load() & EFFECT_DSP_STARTED) && !(state_.load() & EFFECT_IN_TRANSITION)) StopDsp();
    auto* out = static_cast<uint8_t*>(buffer);
    int done = 0;
    if (fillBuffer_ && fillBuffer_->RewindHeld() >= 0 && fillBuffer_->GetReadableBytes() > 0) {
      const int readable = fillBuffer_->GetReadableBytes();
      const int n = readable < blockSize ? readable : blockSize;
      const uint8_t* block = fillBuffer_->ReadBlock(n, host_);
      if (block && out) std::memcpy(out, block, static_cast<size_t>(n));
      fillBuffer_->Consume(-1, nullptr, 1);
      done = block ? n : 0;
      outputBytes_ += done;
    }
    if (done < blockSize) {
      const int r = FillInput(out ? out + done : nullptr, blockSize - done, channels);
      if (r < 0 && done == 0) result = r;
      outputBytes_ += blockSize - done;
    }
    if (fillBuffer_) inputBytes_ = outputBytes_ + fillBuffer_->GetReadableBytes();
  }

  currentBlockBytes_ = 0;
  if (bypassSwitched) SetBlockBypass(false);
  processingCount_.fetch_sub(1);

  if (result >= 0 && (kind != 2 || !active) && effective != output && effective && output) {
    result = ConvertChannelModeInPlace(buffer, static_cast<uint32_t>(length), effective, output);
    if (channels)
      result = ConvertChannelModeOfBuffers(channels, static_cast<int>(length), effective, output);
  }
  fillSource_ = savedSource;
  return result;
}

int CAudioEffect::ProcessWithSource(void* buffer, int bytes, AudioFillSource* source,
                                    int64_t startFrame, int inMode, int outMode,
                                    AudioFillCallback callback) {
  const int64_t position = GetPlayPosition();
  if (position >= 0 && position != startFrame && (options_.load() & 0x400) &&
      (state_.load() & EFFECT_LOCAL_PLAYING)) {
    LocalPlayStop();
    if (fillContext_) fillContext_->flags &= ~kFillContextEnded;
  }
  int result = 0;
  if (!(state_.load() & EFFECT_LOCAL_PLAYING)) {
    SetProperty(4, inMode);
    SetProperty(5, outMode);
    result = SetFillFunction(source, startFrame, callback);
    if (result >= 0) result = LocalPlayStart(0);
    if (result < 0) {
      ZeroBytes(buffer, bytes);
      return result;
    }
  }
  if ((state_.load() & EFFECT_LOCAL_PLAYING) && (state_.load() & EFFECT_HAS_ASYNCH_FILL_FUNC))
    return ProcessBlock(buffer, static_cast<unsigned>(bytes), source, nullptr);
  ZeroBytes(buffer, bytes);
  return result;
}

int CAudioEffect::ProcessFromFill(void* buffer, int bytes, int pushBytes, AudioFillSource* source,
                                  AudioChannelBuffers* channels, AudioProcessRequest* request) {
  if (!IsPowerOn(0) && (state_.load() & EFFECT_DROP_LATENCY)) {
    if (latencyBytes_ >= 0 || format_.threadKind) {
      ResetLatency(false);
      ResetFillBuffer();
      format_.threadKind = 0;
    }
    return 0;
  }
  if (state_.load() & EFFECT_RESTART_REQUEST) {
    ClearStateFlags(EFFECT_RESTART_REQUEST);
    SetStateFlags(EFFECT_RESYNC);
  }
  if (state_.load() & EFFECT_FLUSH_REQUEST) {
    ClearStateFlags(EFFECT_FLUSH_REQUEST);
    SetStateFlags(EFFECT_RESYNC);
    QueueStartChange(0x40);
  }
  if (host_) format_.threadKind = host_->GetAudioThreadKindOfHost();
  const int f = channels ? channels->length : bytes;
  const bool hasData = channels ? channels->channelCount > 0 : buffer != nullptr;
  if (!hasData || f < 4) return -3;
  if (pushBytes < 0) pushBytes = f;
  if (GetKind() == 1) return -1;
  const AudioFillSource* savedSource = fillSource_;
  if (source) fillSource_ = source;
  int result = 0, produced = 0;
  const int state = GetState();
  if (state != static_cast<int>(EFFECT_OPENED) && state != static_cast<int>(EFFECT_CALC_ASYNCH)) {
    result = -2;
  } else if (!(state_.load() & EFFECT_GLOBAL_PLAYING)) {
    result = -4;
  } else {
    if (!(state_.load() & EFFECT_LOCAL_PLAYING)) LocalPlayStart(0);
    auto* out = static_cast<uint8_t*>(buffer);
    const unsigned mode = format_.modeBits & 0xF0;
    if (mode & 0x80) {
      result = ProcessFromFillAsync(out, f, pushBytes, source, request);
      if (result >= 0) produced = f;
    } else if (mode & 0x20) {
      if (!IsActive()) {
        result = 0;
      } else if (!(options_.load() & 0x2)) {
        result = -1;
      } else if (pushBytes < 1) {
        result = -3;
      } else {
        const int before = GetState();
        SetState(EFFECT_CALC);
        result = ProcessFloat(buffer, pushBytes, channels);
        SetState(before);
        produced = result >= 0 ? pushBytes : 0;
      }
    } else if (mode & 0x40) {
      if (fillBuffer_ == nullptr) {
        result = -4;
      } else {
        if (fillBuffer_->GetSize() == 0)
          fillBuffer_->Reserve(pushBytes > bytes ? pushBytes : bytes);
        result = fillBuffer_->Push(buffer, pushBytes, 0, host_);
        if (result >= 0) {
          inputBytes_ += pushBytes;
          const int latency = GetLatencyBytes(false, false);
          if (fillBuffer_->GetReadableBytes() >= (latency > 0 ? latency : 0)) {
            result = ProcessBlock(buffer, static_cast<unsigned>(bytes), source, nullptr);
            produced = bytes;
          }
        }
      }
    } else {
      result = -14;
    }
  }
  fillSource_ = savedSource;
  return result >= 0 ? produced : result;
}

int CAudioEffect::ProcessFromFillAsync(uint8_t* buffer, int f, int pushBytes,
                                       AudioFillSource* source, AudioProcessRequest* request) {
  if (GetState() == static_cast<int>(EFFECT_CALC_ASYNCH)) return -6;
  if (!(state_.load() & EFFECT_IN_TRANSITION) && (state_.load() & EFFECT_RESYNC)) {
    ClearStateFlags(EFFECT_RESYNC);
    if (inputBytes_ > 0) SetStateFlags(EFFECT_REFILL_PENDING);
    ResetFillBuffer();
    ResetDsp();
    inputBytes_ = outputBytes_ = refillTarget_ = 0;
    startPosition_ = 0;
    if (fillContext_) fillContext_->startPosition = 0;
    UpdateLatency(false);
  }
  int64_t t = INT_MAX;
  if (refillTarget_ != -1 && inputBytes_ >= refillTarget_ &&
      inputBytes_ - refillTarget_ < 0x7FFFFFFF)
    t = inputBytes_ - refillTarget_;
  int64_t u = GetLatencyBytes(true, false), v = GetSecondLatencyBytes(false);
  if (u < 0) u = 0;
  if (v < 0) v = 0;
  const bool enough = t >= (u > v ? u : v);
  if (enough) ClearStateFlags(EFFECT_REFILL_PENDING);
  const bool type238 = GetType(0) == 238;
  auto clamp = [f](int64_t x) { return x < 0 ? int64_t{0} : (x > f ? int64_t{f} : x); };
  int64_t a = 0, b = 0;
  if (type238) {
    a = u - t;
    if (a < 0) {
      a = b = 0;
    } else if (a > f) {
      b = f;
      a = 0;
    } else {
      b = a;
      a = 0;
    }
  } else {
    b = clamp(v - t);
    if (t < v) {
      a = f - b > 0 ? f - b : 0;
      if (a > u - v) a = u - v;
    } else {
      a = clamp(u - t);
    }
    if (latencyFlag_ && v >= u && f > 0 && v % f == 0) {
      b = clamp(v - t - f);
      a = 0;
    }
  }
  const int64_t c = f - b > 0 ? f - b : 0;
  if (fillBuffer_ == nullptr) return -4;
  if (fillBuffer_->GetSize() == 0) fillBuffer_->Reserve(pushBytes > f ? pushBytes : f);
  int result = fillBuffer_->Push(buffer, pushBytes, 0, host_);
  if (result < 0) return result;
  inputBytes_ += pushBytes;
  ZeroBytes(buffer, static_cast<int>(b));
  if (c > 0 && (enough || fillBuffer_->GetReadableBytes() >= c + (type238 ? u : v)))
    result = ProcessBlock(buffer + b, static_cast<unsigned>(c), source, nullptr);
  const int lead = static_cast<int>(a + b);
  if (!(state_.load() & EFFECT_REFILL_PENDING))
    ZeroBytes(buffer, lead);
  else if (a >= 1 && request && request->allowance >= a)
    ZeroBytes(buffer, lead);
  if (result == -15) {
    if (type238) {
      ClearStateFlags(EFFECT_RESYNC);
      StopDsp();
      UpdateLatency(false);
      SetupFillBuffer(format_.channels, f, 0, 0);
      const int latency = GetLatencyBytes(false, false);
      const int inserted = fillBuffer_ ? fillBuffer_->Refill(latency > 0 ? latency : 0, host_) : 0;
      if (inserted > 0) inputBytes_ += inserted;
      StartDsp();
    } else {
      SetStateFlags(EFFECT_RESYNC);
    }
  }
  return result;
}

int CAudioEffect::CopyMarkersTo(TAEMarkerOwner* owner) {
  AudioFillContext* target = AsFillContext(owner);
  if (target == nullptr) return -3;
  while (ListNode* node = ListRemHeadRaw(&target->markers, &target->markerCount, -2))
    FreeMarkerListEntry(reinterpret_cast<MarkerListEntry*>(node));
  if (fillContext_ == nullptr || fillContext_ == target) return 0;
  for (ListNode* node = ListFirst(&fillContext_->markers); node; node = ListNext(node)) {
    const auto* marker = reinterpret_cast<const MarkerListEntry*>(node);
    MarkerListEntry* copy = AddDspMarker(target, marker->mle_Start, EntryName(marker), -1, -1);
    if (copy == nullptr) continue;
    copy->mle_End = marker->mle_End;
    copy->mle_Flags = marker->mle_Flags;
  }
  return fillContext_->markerCount;
}

// ---- Positions ----

int64_t CAudioEffect::GetPlayPosition() {
  if (startPosition_ == -1) return -1;
  const int mode = outputMode_.load();
  return startPosition_ + outputBytes_ / ((mode & 2) ? 2 : 1) / ((mode & 1) ? 4 : 2);
}

int64_t CAudioEffect::GetInputPlayPosition() {
  if (startPosition_ == -1) return -1;
  const int mode = effectiveMode_.load();
  return startPosition_ + inputBytes_ / ((mode & 2) ? 2 : 1) / ((mode & 1) ? 4 : 2);
}

int CAudioEffect::GetBufferedInputBytes(int) {
  // A chain asks its members during a block. An audio thread does not wait
  // for a play transition that holds the lock: it counts nothing buffered.
  const bool audioThread = AudioThreadKindOfCaller() != 0;
  if (audioThread) {
    if (!TryLock(0)) return 0;
  } else {
    Lock(0, 1);
  }
  int bytes = 0;
  if (fillBuffer_)
    bytes =
        static_cast<int>(ConvertByteCount(static_cast<uint32_t>(fillBuffer_->GetReadableBytes()),
                                          effectiveMode_.load(), configuredMode_.load()));
  Unlock(0);
  return bytes;
}

int CAudioEffect::GetBufferedInputFrames() {
  const int perFrame = BytesPerFrame(effectiveMode_.load());
  return perFrame > 0 ? GetBufferedInputBytes(0) / perFrame : 0;
}
