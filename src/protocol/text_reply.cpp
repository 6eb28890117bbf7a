/*
 * Sends a list of reply parts as packets, one outstanding at a time, and numbers them in a single
 * run from 0 to the final B. send sets the order and hands each packet to exchange, which repeats
 * it until it is answered or given up. Encoding, sending and reading answers share one packet
 * buffer, so a field waiting to be sent is kept in a copy outside it.
 */
#include "protocol/text_reply.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "protocol/codec.h"
#include "protocol/file_sender.h"
#include "protocol/wire.h"

namespace varlin {

namespace {

// The records of a part: its text, or its file read as it is now.
class PartRecords {
 public:
  explicit PartRecords(const ReplyPart& part) : part_(part) {}

  // Returns false at the end of the part. Bytes read before an error are still returned as a
  // record, so the caller must test failed as well as the result.
  bool next(RecordBuffer& record) {
    std::size_t got = 0;
    if (part_.file) {
      // read may give fewer bytes than asked, so it is repeated until the record is full or the
      // file ends.
      while (got < kRecordSize) {
        const ssize_t n = ::read(part_.file.get(), record.data.data() + got, kRecordSize - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
    } else {
      // A text of one and a half records gives a full record, a half one, then 0, which ends the
      // part.
      got = std::min(kRecordSize, part_.text.size() - textPos_);
      std::copy_n(part_.text.begin() + static_cast<std::ptrdiff_t>(textPos_), got, record.data.begin());
      textPos_ += got;
    }
    record.bufPos = 0;
    record.bufCount = static_cast<std::uint16_t>(got);
    return got != 0;
  }

  bool failed = false;

 private:
  const ReplyPart& part_;
  std::size_t textPos_ = 0;
};

}  // namespace

std::string TextReplySender::encodedText(std::string_view text) {
  const std::size_t length = std::min(text.size(), data_.size() - 1);
  std::copy_n(text.begin(), length, data_.begin());
  state_.pktDataLen = static_cast<std::uint16_t>(length);
  packets_.encodeIntoPacket(length);
  if (length == 0) state_.pktDataLen = 0;
  // Returned as a copy, because exchange overwrites data_ when it reads an answer.
  return {data_.begin(), data_.begin() + state_.pktDataLen};
}

// An empty string still means success; only nullopt means failure. The failure text goes out as an
// Error packet only when the tries run out, not on an abort or an Error from the client.
std::optional<std::string> TextReplySender::exchange(std::uint8_t type, std::uint16_t seq, std::string_view field,
                                                     std::uint8_t sendCheck, std::uint8_t readCheck,
                                                     std::string_view failure) {
  for (std::uint8_t tries = 0; tries < kMaxTries; ++tries) {
    if (state_.state == 'A') return std::nullopt;
    // Every read overwrites packetData: each attempt copies the field afresh.
    std::copy(field.begin(), field.end(), data_.begin());
    state_.pktDataLen = static_cast<std::uint16_t>(field.size());
    // The read leaves the answer's number in pktSeq, so it is set again for each attempt.
    state_.pktSeq = seq;
    link_.blockCheckType = sendCheck;
    if (!packets_.sendPacket(type)) return std::nullopt;
    link_.blockCheckType = readCheck;
    const auto answer = packets_.readPacket();
    if (answer == 'Y' && state_.pktSeq == seq) {
      packets_.decodePacketData();
      return std::string(data_.begin(), data_.begin() + state_.pktDataLen);
    }
    // A NAK for the next packet says this one arrived.
    if (answer == 'N' && state_.pktSeq == nextSeq(seq)) return std::string();
    if (answer == 'E') return std::nullopt;
    // A time-out, a damaged answer, a NAK for this packet, or the client's
    // command again (our first header lost): the packet goes again.
    packets_.countRetry();
  }
  packets_.sendErrorPacket(failure);
  return std::nullopt;
}

// A part needing two Data packets goes out as X 0, D 1, D 2, Z 3, and the B after it is 4. An
// empty list sends only the B.
bool TextReplySender::send(std::vector<ReplyPart>& parts, std::uint8_t checkType) {
  std::uint16_t seq = 0;
  bool batchStopped = false;
  for (std::size_t i = 0; i < parts.size() && !batchStopped; ++i) {
    const std::string header = encodedText(parts[i].header);
    if (!exchange('X', seq, header, i == 0 ? 1 : checkType, checkType, "Unable to send file header")) return false;
    seq = nextSeq(seq);
    PartRecords records(parts[i]);
    RecordBuffer record;
    record.bufCount = 0;
    bool fileStopped = false;
    for (;;) {
      EncodedField field;
      encodeFromRecords(encodeParamsOf(link_, state_), std::max<std::uint8_t>(state_.maxDataLen, 1), record,
                        [&](RecordBuffer& r) { return records.next(r); }, field);
      // Tested before the length: a read that fails at once may also leave the field empty, which
      // would pass for a normal end.
      if (records.failed) {
        packets_.sendErrorPacket(kUnableToReadFile);
        return false;
      }
      if (field.length == 0) break;
      const auto answer = exchange('D', seq, {reinterpret_cast<const char*>(field.bytes.data()), field.length},
                                   checkType, checkType, "Unable to send data");
      if (!answer) return false;
      seq = nextSeq(seq);
      // The client's Ctrl-X asks to skip this part, its Ctrl-Z the rest.
      if (*answer == "X" || *answer == "Z") {
        fileStopped = true;
        batchStopped = *answer == "Z";
        break;
      }
    }
    // A part cut short has "D" in its end-of-file packet, a finished one an empty field.
    const std::string end = fileStopped ? encodedText("D") : std::string();
    if (!exchange('Z', seq, end, checkType, checkType, "Unable to send end-of-file packet")) return false;
    seq = nextSeq(seq);
  }
  return exchange('B', seq, "", checkType, checkType, "Unable to send break packet").has_value();
}

}  // namespace varlin
