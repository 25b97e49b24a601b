// Phase 10 of a run: whether the nodelist is compiled, the compile, and
// the nodelist of the period that the later phases work on.
#ifndef ZELK_NODELIST_COMPILE_PHASE_H_
#define ZELK_NODELIST_COMPILE_PHASE_H_

namespace zelk {

struct AcceptedUpdateList;
struct Run;
class WrittenLines;

// Phase 10. When an update was accepted (`accepted`, which the compile
// leaves holding the updates that found no place) and the type is not MASTER, or the
// own segment is to be built, or the data file load began a new nodelist
// period, forceCompile and buildSegment are turned on. The nodelist is then
// compiled (compileNodelist, merge.h) when an update was accepted or
// forceCompile is on; otherwise console line 129 and log line 34 say that
// no update is needed. Either way the phase ends by forming
// run.state.periodNodelistPath, NLPATH + NODELIST + the current nodelistDay
// (a MASTER's list, or the list just compiled), and, for a MASTER, copying
// listCounts into segmentCounts. Below MASTER a run that does not compile
// takes the current nodelist in NLPATH (chooseCurrentNodelist), the one the
// next compile will start from, and the record's number only when there is
// none.
// `alongside`, when given, sees the lines of the list as they are written
// (compileNodelist). Fatal errors: a corrected copy of the intake that the
// host could not put in place (5 with code kCheckFileCode and its path,
// before anything else), and those of compileNodelist.
void compilePhase(Run& run, AcceptedUpdateList& accepted, WrittenLines* alongside = nullptr);

}  // namespace zelk

#endif  // ZELK_NODELIST_COMPILE_PHASE_H_
