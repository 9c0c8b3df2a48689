#include "CaptureBackend.h"

CaptureBackend::~CaptureBackend() = default;
