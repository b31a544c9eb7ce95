/*
 * Runs one Init, Update, Final sequence on a context local to the call.
 */
#include "core/DigestMD5.h"

#include "core/HmacMD5.h"

void DigestMD5::Digest(const DataBuffer& in, uint8_t out[16]) {
  HmacMD5::Context context;
  HmacMD5::Init(context);
  HmacMD5::Update(context, in.Data(), in.Size());
  HmacMD5::Final(out, context);
}
