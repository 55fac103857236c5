// The resource table: named binary forms compiled into the program.
//
// A form kept as text in the repository is turned into its binary form at build time by the
// project's tool (`kxform tocpp`, wired up by kx_add_form_resources in cmake/KXResources.cmake);
// the generated source registers the bytes here under the upper-case class name of the form's
// root ("TFORM1"). Registration happens during static initialisation; lookups may come from any
// thread.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "Component.h"

namespace rtl {

// Registers AData under AName (compared ignoring ASCII case). The bytes are not copied: they
// must live as long as the program (generated sources use static arrays). Registering a name
// again replaces the earlier entry.
void RegisterFormResource(std::string_view AName, std::span<const uint8_t> AData);
// The bytes registered under AName, if any.
std::optional<std::span<const uint8_t>> FindFormResource(std::string_view AName);
// The registered names, in upper case, sorted.
std::vector<String> FormResourceNames();

// Reads the form resource named after AInstance's class (upper case) into AInstance, with
// everything it holds (see TReader::ReadRootComponent). False, and AInstance untouched, when no
// such resource exists; bad data raises EReadError.
bool InitInheritedComponent(TComponent* AInstance);

// Made by generated sources: registers one resource when constructed.
struct TFormResourceRegistration {
  TFormResourceRegistration(std::string_view AName, std::span<const uint8_t> AData) {
    RegisterFormResource(AName, AData);
  }
};

} // namespace rtl
