/*
 * Throws the list templates' index error, with the rejected index in its message.
 */
#include "List.h"

namespace rtl {

void ThrowListIndexError(int64_t AIndex) {
  throw EListError("List index out of bounds (" + std::to_string(AIndex) + ")");
}

} // namespace rtl
