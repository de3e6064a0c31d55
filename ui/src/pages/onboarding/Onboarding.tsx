// The first-run guide: the owner's names, the first statements, and what to set up next.
import { ArrowRight, Check } from "lucide-react";
import { useRef, type ReactNode } from "react";
import { api } from "../../core/bridge";
import { useData } from "../../core/hooks";
import { useNavigation } from "../../core/navigation";
import type { AccountView } from "../../core/types";
import { Button } from "../../kit/controls";
import { Card, ErrorBox, Loading } from "../../kit/layout";
import { StatusDot } from "../../kit/StatusDot";
import { Tip } from "../../kit/Tip";
import { FoundAccounts } from "../statements/WebBanks";
import { PdfImport } from "../statements/PdfImport";
import { DocumentGuide } from "../statements/StatementsPage";
import { useWebBank } from "../statements/useWebBank";
import { OwnerNames } from "./OwnerNames";

export interface OnboardingProps {
  accounts: AccountView[];
  today: string;
  changed: () => void;
  done: () => void;
}

function Pill({ text, tip }: { text: string; tip: string }) {
  return (
    <Tip text={tip}>
      <span tabIndex={0} className="inline-flex items-center gap-1 rounded-full bg-sunken px-2.5 py-1 text-[12px] text-ink-2">
        <Check size={12} className="text-good" />
        {text}
      </span>
    </Tip>
  );
}

function Step({ number, done, title, lead, children }: { number: number; done: boolean; title: string; lead?: ReactNode; children: ReactNode }) {
  return (
    <Card className="flex flex-col gap-3 p-4" data-step={number}>
      <div className="flex items-start gap-2.5">
        {done ? (
          <span className="mt-1.5">
            <StatusDot tone="good" label="готово" />
          </span>
        ) : (
          <span className="flex h-5 w-5 shrink-0 items-center justify-center rounded-full bg-sunken text-[11px] font-semibold text-ink-2">
            {number}
          </span>
        )}
        <div>
          <div className="text-[14px] font-semibold">{title}</div>
          {lead ? <div className="text-[13px] text-ink-2">{lead}</div> : null}
        </div>
      </div>
      {children}
    </Card>
  );
}

function NextSteps({ onMore, done }: { onMore: () => void; done: () => void }) {
  const { navigate } = useNavigation();
  return (
    <div className="flex flex-wrap items-center gap-2 rounded-lg bg-good/8 px-3 py-2 text-[13px]" data-next-steps="">
      <Check size={14} className="text-good" />
      <span className="mr-2">Выписка загружена. Добавьте остальные счета — или посмотрите, что получилось.</span>
      <Button variant="primary" size="sm" onClick={() => navigate({ page: "feed" })}>
        Посмотреть операции <ArrowRight size={13} />
      </Button>
      <Button size="sm" onClick={onMore}>
        Загрузить ещё
      </Button>
      <Button variant="ghost" size="sm" onClick={done}>
        Перейти к обзору
      </Button>
    </div>
  );
}

function OnboardingBank({ today, changed, next }: { today: string; changed: () => void; next: ReactNode }) {
  const web = useWebBank("t-bank", changed);
  const { bank } = web;
  if (!bank) return <ErrorBox error={web.error} />;
  let text = "Вход выполнен";
  if (web.busy === "find") text = "Вход выполнен, ищу счета…";
  else if (web.left.length) text = `Счетов в банке: ${web.left.length} — у каждого выберите период`;
  else if (web.found?.length) text = "Найденные счета добавлены в Ворнелок";
  else if (web.found) text = "Все счета банка уже есть в Ворнелоке";
  return (
    <div className="flex flex-col gap-2">
      {bank.state === "closed" ? (
        <div className="flex flex-wrap items-center gap-3">
          <Button variant="primary" onClick={() => void web.connect()}>
            Войти в {bank.title}
          </Button>
          <span className="text-[12px] text-ink-3">вход — на сайте банка в отдельном окне, пароль Ворнелок не получает</span>
        </div>
      ) : bank.state === "login" ? (
        <div className="flex flex-wrap items-center gap-2 text-[13px]">
          <span>Войдите в окне банка — после входа окно скроется, а счета найдутся сами</span>
          <Button variant="primary" size="sm" onClick={() => void web.connect()}>
            Открыть окно входа
          </Button>
          <Button variant="ghost" size="sm" onClick={() => void web.disconnect()}>
            Отмена
          </Button>
        </div>
      ) : (
        <div className="flex flex-wrap items-center gap-2 text-[13px]">
          <StatusDot tone="good" label="вход выполнен" tip={false} />
          <span className="text-ink-3">вход выполнен</span>
          <span>{text}</span>
          {!web.busy && web.found == null ? (
            <Button variant="ghost" size="sm" onClick={() => void web.find()}>
              Найти счета
            </Button>
          ) : null}
        </div>
      )}
      <ErrorBox error={web.error} />
      {web.found ? (
        <FoundAccounts bankId={bank.id} accounts={web.found} today={today} onImported={changed} onAdded={web.markAdded} />
      ) : null}
      {web.added.length ? next : null}
    </div>
  );
}

const LATER: { title: string; text: string; page: "directory" | "distribution" | "invest" }[] = [
  { title: "Справочник", text: "кто есть кто: работодатель, близкие, арендодатель", page: "directory" },
  { title: "Распределение", text: "куда раскладывать зарплату", page: "distribution" },
  { title: "Инвестиции", text: "портфель Т-Инвестиций по токену «только чтение»", page: "invest" },
];

export function Onboarding({ accounts, today, changed, done }: OnboardingProps) {
  const { navigate } = useNavigation();
  const about = useData(() => api.about(), []);
  const directory = useData(() => api.directory(), []);
  const pdf = useRef<HTMLDivElement>(null);
  const owner = directory.data?.parties.find((p) => p.owner);

  const more = () => {
    const block = pdf.current;
    block?.scrollIntoView({ behavior: "smooth", block: "center" });
    block?.querySelector<HTMLInputElement>("input[type=file]")?.click();
  };
  const next = <NextSteps onMore={more} done={done} />;
  const dataDir = about.data?.data_dir ?? "данных";

  return (
    <div className="flex flex-col gap-4">
      <Card className="flex flex-col gap-3 p-5">
        <div>
          <div className="text-[18px] font-semibold">Начало работы</div>
          <div className="text-[13px] text-ink-2">Все ваши банки в одном окне — по их выпискам.</div>
        </div>
        <div className="flex flex-wrap gap-2">
          <Pill
            text="Пароли от банков не хранит"
            tip="Пароли и коды банков Ворнелок не получает и не хранит, без вас в банк не заходит. PDF-выписки вы заказываете сами; в Т-Банк вы входите в окне банка, а программа только заказывает там справку с операциями."
          />
          <Pill text="Сверка с банком до копейки" tip="Каждая выписка сверяется с итогами и остатками банка. Не сошлась — не загружается." />
          <Pill text="Данные только на этом компьютере" tip={`База и выписки — в папке ${dataDir}. Аккаунтов и облака нет.`} />
          <Pill
            text="Агенту — только обезличенное"
            tip="ИИ-агент подключается по желанию и видит операции без имён, номеров счетов и телефонов."
          />
        </div>
      </Card>
      <Step number={1} done={!!owner && owner.aliases.length > 0} title="Ваше имя в выписках">
        {directory.data ? (
          <OwnerNames owner={owner ?? null} onSaved={directory.reload} />
        ) : directory.error != null ? (
          <ErrorBox error={directory.error} />
        ) : (
          <Loading />
        )}
      </Step>
      <Step
        number={2}
        done={accounts.length > 0}
        title="Загрузите выписки"
        lead={
          <>
            <span className="font-medium">По каждому счёту, с начала года</span> — чем длиннее период, тем полнее картина.
          </>
        }
      >
        <div className="flex flex-col gap-2 rounded-lg border border-line p-3">
          <div className="text-[13px] font-medium">
            Т-Банк — автоматически <span className="font-normal text-ink-3">· счета и выписки найдутся сами</span>
          </div>
          <OnboardingBank today={today} changed={changed} next={next} />
        </div>
        <div className="flex items-center gap-3 text-[12px] text-ink-3">
          <span className="h-px flex-1 bg-line" />
          или PDF-выписки любого поддерживаемого банка
          <span className="h-px flex-1 bg-line" />
        </div>
        <div ref={pdf}>
          <PdfImport accounts={accounts} onImported={changed} next={next} />
        </div>
        <DocumentGuide />
      </Step>
      <Step number={3} done={false} title="Потом настройте">
        {LATER.map((row) => (
          <div key={row.page} className="flex items-center justify-between gap-3 text-[13px]">
            <span>
              <span className="font-semibold">{row.title}</span> — {row.text}
            </span>
            <Button variant="ghost" size="sm" onClick={() => navigate({ page: row.page })}>
              Открыть
            </Button>
          </div>
        ))}
      </Step>
    </div>
  );
}
