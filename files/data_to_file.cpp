#include "files/data_to_file.h"

#include "runtime/dispatch.h"
#include "runtime/stream.h"

namespace vostrel {

void DataToFile::wPut(TData& record, std::uint16_t) {
  Stream* stream = PullStream(dStream);
  if (!stream) return;
  const ByteString text = AsText(record);
  line_.assign(text.view());
  line_.append("\r\n");
  stream->Write(line_.data(), line_.size());
}

}  // namespace vostrel
