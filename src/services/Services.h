#pragma once

// Registers every service module's interfaces and types with the SOAP
// runtime, in the fixed module order; a module already registered is left
// alone (each keeps its own initialization counter). Called once at load.
void korva_register_services();

// Steps every module's counter back; a module whose counter reaches zero has
// its registrations discarded by the runtime, which outlives this library.
// Called at unload.
void korva_unregister_services();
