/*
 * Defines the abstract back end's destructor out of line, and nothing else.
 */
#include "capture/CaptureBackend.h"

CaptureBackend::~CaptureBackend() = default;
