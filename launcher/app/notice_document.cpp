/*
 * Decodes the body strictly, returning the whole map or the decoder's error, never a partial map.
 */
#include "launcher/app/notice_document.h"

namespace vm {

Result<DynamicInformationMap> decodeNoticeDocument(std::string_view body) {
  DynamicInformationMap informations;
  if (auto r = json::readFirstValueInto(body, informations, json::Mode::Strict); !r)
    return r.error();
  return informations;
}

}  // namespace vm
