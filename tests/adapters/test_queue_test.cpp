// The printing tests' queues against the real private scheduler: each kind prints what its
// printer would, and the controls the tests rely on act as they say.
#include "test_queue.h"

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace partshare::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One page of PostScript in Courier re-encoded to ISO Latin-1, with `line` (Latin-1) on it.
std::string OnePage(const std::string& line) {
  return "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n"
         "/Courier findfont dup length dict begin {1 index /FID ne {def} {pop pop} ifelse} forall\n"
         "/Encoding ISOLatin1Encoding def currentdict end /Courier-Latin1 exch definefont pop\n"
         "%%Page: 1 1\n/Courier-Latin1 findfont 12 scalefont setfont 72 700 moveto (" +
         line + ") show showpage\n%%EOF\n";
}

// Submits `document` to `queue` as one job; gives the job's id, 0 when the scheduler did not
// take it whole.
int Submit(const TestQueue& queue, const std::string& document,
           const char* format = CUPS_FORMAT_POSTSCRIPT) {
  const char* name = queue.name().c_str();
  const int id = cupsCreateJob(CUPS_HTTP_DEFAULT, name, "fixture test", 0, nullptr);
  if (id <= 0) return 0;
  if (cupsStartDocument(CUPS_HTTP_DEFAULT, name, id, "document", format, 1) != HTTP_STATUS_CONTINUE)
    return 0;
  const bool written = cupsWriteRequestData(CUPS_HTTP_DEFAULT, document.data(), document.size()) ==
                       HTTP_STATUS_CONTINUE;
  const bool finished = cupsFinishDocument(CUPS_HTTP_DEFAULT, name) == IPP_STATUS_OK;
  return written && finished ? id : 0;
}

// The jobs as "ID STATE REASONS" lines, for a failure's message.
std::string Described(const std::vector<QueueJob>& jobs) {
  std::string out;
  for (const QueueJob& job : jobs)
    out += std::to_string(job.id) + " " + std::to_string(job.state) + " " + job.reasons + "\n";
  return out;
}

class EachKind : public ::testing::TestWithParam<QueueKind> {};

TEST_P(EachKind, PrintsOnePageAsItsPrinterWould) {
  PARTSHARE_NEED_CUPSD();
  TestQueue queue("kind", GetParam());
  ASSERT_TRUE(queue.made());
  const std::string document = OnePage(
      "Dr. M\xFCller and Dr. Pe\xF1"
      "a");
  const bool raw = GetParam() == QueueKind::kRaw;
  ASSERT_GT(Submit(queue, document, raw ? CUPS_FORMAT_RAW : CUPS_FORMAT_POSTSCRIPT), 0)
      << cupsLastErrorString();
  const std::vector<std::string> printed = queue.PrintedJobs(60);
  ASSERT_EQ(printed.size(), 1u) << Described(queue.Jobs(WhichJobs::kAll));
  const std::string& out = printed[0];
  switch (GetParam()) {
    case QueueKind::kRaw:
      EXPECT_EQ(out, document);
      break;
    case QueueKind::kDriverless:
    case QueueKind::kPdf:
      EXPECT_TRUE(out.starts_with("%PDF-")) << out.substr(0, 40);
      break;
    case QueueKind::kPostScript:
      EXPECT_TRUE(out.starts_with("%!PS")) << out.substr(0, 40);
      EXPECT_NE(out, document);  // the driver's own PostScript, not the job's
      break;
    case QueueKind::kPcl:
      EXPECT_TRUE(
          out.starts_with("\x1b"
                          "E"))
          << out.substr(0, 40);  // a printer reset
      break;
    case QueueKind::kFailing:
      break;
  }
  if (GetParam() != QueueKind::kPcl) {  // PCL from this driver is a raster image
    EXPECT_NE(DocumentText(out).find("Dr. Müller and Dr. Peña"), std::string::npos)
        << DocumentText(out);
  }
  EXPECT_EQ(PageCount(out), 1);
  const std::vector<QueueJob> jobs = queue.Jobs(WhichJobs::kAll);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].state, IPP_JSTATE_COMPLETED);
}

INSTANTIATE_TEST_SUITE_P(TestQueues, EachKind,
                         ::testing::Values(QueueKind::kRaw, QueueKind::kDriverless, QueueKind::kPdf,
                                           QueueKind::kPostScript, QueueKind::kPcl),
                         [](const auto& kind) { return std::string(ToString(kind.param)); });

TEST(TestDocuments, PagesAreCountedInEveryForm) {
  PARTSHARE_NEED_CUPSD();
  const std::string two_pages = OnePage("first page") + OnePage("second page");
  EXPECT_EQ(PageCount(two_pages), 2);
  EXPECT_NE(DocumentText(two_pages).find("second page"), std::string::npos);
  // The same as a PDF, made by Ghostscript.
  const fs::path folder = fs::temp_directory_path();
  const fs::path ps = folder / ("partshare-pages-" + std::to_string(getpid()) + ".ps");
  const fs::path pdf = fs::path(ps).replace_extension(".pdf");
  std::ofstream(ps, std::ios::binary) << two_pages;
  ASSERT_EQ(RunCommand({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                        "-sOutputFile=" + pdf.string(), ps.string()}),
            0);
  std::ifstream in(pdf, std::ios::binary);
  const std::string document{std::istreambuf_iterator<char>(in), {}};
  fs::remove(ps);
  fs::remove(pdf);
  EXPECT_EQ(PageCount(document), 2);
  EXPECT_NE(DocumentText(document).find("second page"), std::string::npos);
  // And as the LaserJet driver prints it.
  TestQueue queue("pages", QueueKind::kPcl);
  ASSERT_TRUE(queue.made());
  ASSERT_GT(Submit(queue, two_pages), 0) << cupsLastErrorString();
  const std::vector<std::string> printed = queue.PrintedJobs(60);
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(PageCount(printed[0]), 2);
  EXPECT_EQ(PageCount("plain text\f"), -1);
  EXPECT_EQ(DocumentText("plain text"), "");
}

TEST(TestQueues, AFailingQueueAbortsEveryJob) {
  PARTSHARE_NEED_CUPSD();
  TestQueue queue("failing", QueueKind::kFailing);
  ASSERT_TRUE(queue.made());
  const int id = Submit(queue, OnePage("lost"));
  ASSERT_GT(id, 0) << cupsLastErrorString();
  EXPECT_TRUE(queue.PrintedJobs().empty());
  const std::vector<QueueJob> jobs = queue.Jobs(WhichJobs::kAll);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].id, id);
  EXPECT_EQ(jobs[0].state, IPP_JSTATE_ABORTED) << jobs[0].reasons;
}

TEST(TestQueues, JobsAreHeldReleasedAndCanceled) {
  PARTSHARE_NEED_CUPSD();
  TestQueue queue("jobs");
  ASSERT_TRUE(queue.made());
  queue.Pause();
  const int first = Submit(queue, "first\r\n", CUPS_FORMAT_RAW);
  const int second = Submit(queue, "second\r\n", CUPS_FORMAT_RAW);
  ASSERT_TRUE(first > 0 && second > 0) << cupsLastErrorString();
  queue.HoldJob(first);
  std::vector<QueueJob> jobs = queue.Jobs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].state, IPP_JSTATE_HELD);
  EXPECT_EQ(jobs[1].state, IPP_JSTATE_PENDING);
  queue.CancelJob(second);
  EXPECT_EQ(queue.JobIds(), std::vector<int>{first});
  queue.ReleaseJob(first);
  queue.Resume();
  EXPECT_EQ(queue.PrintedJobs(), std::vector<std::string>{"first\r\n"});
  jobs = queue.Jobs(WhichJobs::kAll);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].state, IPP_JSTATE_COMPLETED);
  EXPECT_EQ(jobs[1].state, IPP_JSTATE_CANCELED);

  // Release printing: the queue holds every job until someone releases it.
  queue.SetOption("job-hold-until-default", "indefinite");
  const int held = Submit(queue, "third\r\n", CUPS_FORMAT_RAW);
  jobs = queue.Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].id, held);
  EXPECT_EQ(jobs[0].state, IPP_JSTATE_HELD);
  EXPECT_NE(jobs[0].reasons.find("job-hold-until-specified"), std::string::npos) << jobs[0].reasons;
  queue.CancelJob(held);
}

// A request on a connection of its own that gives up after `seconds`; whether it was answered.
bool Answered(double seconds) {
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC,
                              HTTP_ENCRYPTION_IF_REQUESTED, 1, 1000, nullptr);
  if (!http) return false;
  httpSetTimeout(
      http, seconds, [](http_t*, void*) { return 0; }, nullptr);
  ipp_t* response = cupsDoRequest(http, ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/");
  const bool answered = response != nullptr;
  ippDelete(response);
  httpClose(http);
  return answered;
}

TEST(TestScheduler, AStoppedSchedulerAnswersNothingUntilItIsContinued) {
  PARTSHARE_NEED_CUPSD();
  TestQueue queue("stopped");
  ASSERT_TRUE(queue.made());
  {
    StoppedScheduler stopped;
    const auto start = Clock::now();
    EXPECT_FALSE(Answered(0.5));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  }
  EXPECT_TRUE(Answered(5));
  ASSERT_GT(Submit(queue, "after\r\n", CUPS_FORMAT_RAW), 0) << cupsLastErrorString();
  EXPECT_EQ(queue.PrintedJobs(), std::vector<std::string>{"after\r\n"});
}

TEST(TestCuttingProxy, CutsTheConnectionThatCarriesTheMarkerOnce) {
  PARTSHARE_NEED_CUPSD();
  TestQueue queue("cut");
  ASSERT_TRUE(queue.made());
  CuttingProxy proxy("CUT-HERE", 100);
  ASSERT_FALSE(proxy.server().empty());
  const std::string document = std::string(5000, 'a') + "CUT-HERE" + std::string(50000, 'b');
  auto through_proxy = [&] {
    cupsSetServer(proxy.server().c_str());
    const int id = Submit(queue, document, CUPS_FORMAT_RAW);
    cupsSetServer(nullptr);  // the private scheduler again, from CUPS_SERVER
    return id;
  };
  through_proxy();  // whether libcups notices the cut is not the proxy's business
  EXPECT_TRUE(proxy.cut());
  // The scheduler keeps a job whose document never came whole; nothing is printed.
  EXPECT_TRUE(queue.PrintedJobs(0.5).empty());
  const std::vector<QueueJob> cut_jobs = queue.Jobs();
  ASSERT_EQ(cut_jobs.size(), 1u) << Described(queue.Jobs(WhichJobs::kAll));
  queue.CancelJob(cut_jobs[0].id);
  // Only the first connection with the marker is cut: a retry goes through whole.
  EXPECT_GT(through_proxy(), 0);
  EXPECT_EQ(queue.PrintedJobs(), std::vector<std::string>{document});
}

}  // namespace
}  // namespace partshare::testing
