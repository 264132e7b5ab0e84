// The record format of a recording: wave, or a compressed format written
// through the exporter of its kind (formats/AudioInterfaces.h). For a
// compressed format the record start creates the record encoder, gives it
// the recording's PCM format and sets it up without a dialog; a format
// other than AIFF and FLAC records 16 bits. The takes record as wave files
// beside their target ("<name>_rec.wav"); a kept take is copied through a
// new exporter of the kind (with the record encoder's settings) into its
// file with the format's extension, and the wave file goes. A discarded
// take leaves no file.
//
// Main thread.
#pragma once

#include <string>

struct ProjektInfo;
class VideoExport2;

// The chosen record format (0 wave, else an export format kind).
extern int RecordFormatKind;
// The kind the record encoder (RecordEncoder, record/RecordState.h) was
// made for.
extern int RecordEncoderKind;

// Steps of the record start: drops an encoder of another kind, makes and
// sets up the encoder of a compressed format (channels 2, or 1 when mono is
// true; the rate; the bits of RecordSampleFormat) and then clears the 24-
// and 32-bit bits unless the kind keeps them. 0 when a compressed format
// has no exporter or its exporter refuses the format (no encoder is left).
int PrepareRecordEncoder(int rate, bool mono);
void ReleaseRecordEncoder();

// The extension of the files the takes end in (".wav" without an encoder).
std::string RecordFileExtension();
// The project file extension of a take in the record format (".HDP" for
// wave).
std::string RecordProjectExtension();

// Copies the wave project of a kept take into `path` through a new
// exporter of the record format, set up as the record encoder is. 1 done.
int EncodeTake(ProjektInfo* wave, const std::string& path);
