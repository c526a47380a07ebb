/*
 * Pulls the stream anew for each event, writes, then checks for failure.
 */
#include "files/data_to_file.h"

#include "runtime/dispatch.h"
#include "runtime/stream.h"

namespace vostrel {

void DataToFile::wPut(TData& record, std::uint16_t) {
  Stream* stream = PullStream(dStream);
  // Without a stream the event is dropped and eFailed stays silent.
  if (!stream) return;
  const ByteString text = AsText(record);
  stream->WriteLine(text.view(), kLineEnd);
  if (stream->Failed()) ForwardNull(record, eFailed);
}

}  // namespace vostrel
