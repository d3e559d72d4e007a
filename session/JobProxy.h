// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Hands the transmitter a job that its owner keeps: the owner reads the job's state after the
// transmitter has let go of it.
#include "session/SendJob.h"

class TJobProxy : public TSendJob {
public:
    explicit TJobProxy(TSendJob* Job) : FJob(Job) {}
    TSendStep Next() override { return FJob->Next(); }
    bool Echoed() const override { return FJob->Echoed(); }

private:
    TSendJob* FJob;
};
