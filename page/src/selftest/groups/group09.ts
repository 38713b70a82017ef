/** Check group 9 of the self-test. Its checks land separately; until then the group adds none. */
import type { CheckList } from "../checks";
import type { SelfTestTools } from "../tools";

export function runGroup09(_c: CheckList, _t: SelfTestTools): void {}
